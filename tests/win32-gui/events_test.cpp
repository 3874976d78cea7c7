// WaitEvent: one input per call, the close box intercepted, and the time limit kept.
#include "tests/win32-gui/win32_driver.h"

namespace trelvin2 {
namespace {

class Events : public Win32Driver {
 protected:
  void SetUp() override {
    OpenMainAndPortWindows();
    Settle();
  }
};

TEST_F(Events, IdleWaitSleeps) {
  // Never busy: ten 100 ms waits cost next to no processor time.
  FILETIME created, exited, kernel_before, user_before, kernel_after, user_after;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel_before, &user_before);
  for (int i = 0; i < 10; ++i) toolkit.WaitEvent(100);
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel_after, &user_after);
  auto ticks = [](const FILETIME& t) {
    return static_cast<long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
  };
  const long long busy_100ns =
      ticks(kernel_after) - ticks(kernel_before) + ticks(user_after) - ticks(user_before);
  EXPECT_LT(busy_100ns, 100 * 10000);  // under 100 ms of the 1000 ms waited
}

// The closed list's choice is the contract's; the open one is Win32's own.
TEST_F(Events, ChoiceInTheOpenListIsOneControlActivity) {
  HWND list = toolkit.Control(kPortList);
  for (const char* name : {"com1", "com2", "com3"}) {
    toolkit.AddControlItem(kPortList, kAppend, name);
  }
  toolkit.SetControlState(kPortList, 1);
  SetFocus(list);
  EXPECT_EQ(NextInput(50), kNoEvent);  // the program's own selection reports nothing

  // The open list: passing over an item is no choice; Enter on it is one.
  SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
  Settle();
  PostMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(NextInput(100), kControlActivity);
  EXPECT_EQ(toolkit.EventControl(), kPortList);
  EXPECT_EQ(toolkit.GetControlText(kPortList), "com3");
  EXPECT_EQ(NextInput(50), kNoEvent);
}

TEST_F(Events, ActivatingTheMainWindowUnderThePortWindowIsReported) {
  // Opening windows and activating one are the program's own doing, and so is what the window
  // manager does with its focus right after: no event.
  Settle(700);
  EXPECT_EQ(toolkit.WaitEvent(0), kNoEvent);
  ASSERT_EQ(toolkit.ForegroundWindowNumber(), kPortWindow);

  // What a click into the main window does.
  SetForegroundWindow(toolkit.Window(kMainWindow));
  EXPECT_EQ(toolkit.WaitEvent(100), kWindowActivated);
  EXPECT_EQ(toolkit.EventWindow(), kMainWindow);

  // The port choice takes the foreground back, which reports nothing again.
  toolkit.ActivateWindow(kPortWindow);
  EXPECT_EQ(toolkit.WaitEvent(100), kNoEvent);
  EXPECT_EQ(toolkit.ForegroundWindowNumber(), kPortWindow);

  // Closing the port window hands the front to the main window: no event either.
  toolkit.CloseWindow(kPortWindow);
  EXPECT_EQ(toolkit.WaitEvent(100), kNoEvent);
  EXPECT_EQ(toolkit.ForegroundWindowNumber(), kMainWindow);
}

}  // namespace
}  // namespace trelvin2
