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

// Only a COM port's arrival and removal is the port watch's notice; Windows sends every window
// the other device notices too (a volume, a configuration change). Wine sends none for the ports
// it maps to Linux nodes: the test sends them as Windows would, to each window.
TEST_F(Events, OnlyAPortsArrivalOrRemovalIsAPortNotice) {
  static DEV_BROADCAST_PORT_W port{sizeof port, DBT_DEVTYP_PORT, 0, {L'C'}};
  static DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0};
  const struct {
    WPARAM what;
    LPARAM device;
    int expected;
  } notices[] = {
      {DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&port), kPortsChanged},
      {DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&port), kPortsChanged},
      {DBT_DEVICEQUERYREMOVE, reinterpret_cast<LPARAM>(&port), kNoEvent},
      {DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume), kNoEvent},
      {DBT_DEVNODES_CHANGED, 0, kNoEvent},
  };
  for (const auto& notice : notices) {
    SCOPED_TRACE(notice.what);
    for (int window : {kMainWindow, kPortWindow}) {
      SendMessageW(toolkit.Window(window), WM_DEVICECHANGE, notice.what, notice.device);
    }
    EXPECT_EQ(NextInput(50), notice.expected);
    EXPECT_EQ(NextInput(0), kNoEvent) << "one notice however many windows got it";
  }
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
