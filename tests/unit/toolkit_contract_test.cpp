// The Toolkit contract run against the memory toolkit: the double the program's tests use keeps
// the same promises as Qt and Win32, no kinder. Its waits run on the virtual clock.
#include "tests/support/toolkit_contract.h"

#include <utility>
#include <vector>

#include "tests/support/fake_serial_link.h"
#include "tests/support/memory_toolkit.h"

namespace trelvin2 {
namespace {

class MemoryDriver : public ::testing::Test {
 protected:
  static constexpr int kLateSlackMs = 1;  // virtual time: a wait ends at its limit exactly

  void Settle() {}
  void Click(int control) { toolkit.ClickAt(NowMs(), control); }
  void ClickTakenIn(int control) { Click(control); }
  void ClickLater(int control) { toolkit.ClickAt(NowMs() + 30, control); }
  void CloseBox(int window) { toolkit.CloseAt(NowMs(), window); }
  void CloseBoxLater(int window) { toolkit.CloseAt(NowMs() + 30, window); }
  void ChooseNextItem(int list) {
    toolkit.SelectAt(NowMs(), list, toolkit.GetControlState(list) + 1);
  }
  void PortsChange() { toolkit.PortsChangedAt(NowMs()); }
  void PortsChangeLater() { toolkit.PortsChangedAt(NowMs() + 30); }
  int NextInput(int limit_ms) { return toolkit.WaitEvent(limit_ms); }
  std::uint64_t NowMs() { return clock.NowUs() / 1000; }

  bool HasWindow(int number) { return toolkit.FindWindow(number) != nullptr; }
  bool HasControl(int number) { return toolkit.FindControl(number) != nullptr; }
  bool IsShown(int number) { return HasWindow(number); }
  bool IsEnabled(int number) { return !toolkit.FindControl(number)->disabled; }
  int ParentOf(int number) { return toolkit.FindControl(number)->window; }
  int ControlCount(int window) {
    int count = 0;
    for (int number = 0; number < 100; ++number) {
      const auto* c = toolkit.FindControl(number);
      if (c != nullptr && c->window == window) ++count;
    }
    return count;
  }
  ControlPlace Place(int number) {
    const auto* c = toolkit.FindControl(number);
    return {c->x, c->y, c->width, c->height};
  }
  std::string ItemHint(int list, int index) {
    const auto& hints = toolkit.FindControl(list)->hints;
    return index < static_cast<int>(hints.size()) ? hints[static_cast<std::size_t>(index)] : "";
  }
  bool ShowsFont(int number, int handle) { return toolkit.FindControl(number)->font == handle; }
  bool ShowsBold(int number) {
    const int handle = toolkit.FindControl(number)->font;
    for (int font = 0; font < 100; ++font) {
      const auto* f = toolkit.FindFont(font);
      if (f != nullptr && f->handle == handle) return f->bold;
    }
    return false;
  }
  const std::vector<std::pair<std::string, std::string>>& MessageBoxes() {
    return toolkit.message_boxes;
  }

  VirtualClock clock;
  MemoryToolkit toolkit{clock};
  FakeSerialLink link;
  DesktopState program{toolkit, link, clock};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ToolkitContract, MemoryDriver);

// The front-window rule as the real toolkits keep it (their own tests drive it through the
// window system): a click into the window the program wants in front is silent, one into another
// is reported, and so is nothing that follows the program's own choice.
TEST(MemoryFront, OnlyAnotherWindowsActivationIsReported) {
  VirtualClock clock;
  MemoryToolkit toolkit{clock};
  toolkit.OpenWindow(kMainWindow, 0, 0, 10, 10, "a", kWindowSizable);
  toolkit.OpenWindow(kPortWindow, 0, 0, 10, 10, "b", kWindowSizable | kWindowCentred);
  toolkit.FocusAt(0, kPortWindow);
  EXPECT_EQ(toolkit.WaitEvent(0), kNoEvent);
  toolkit.FocusAt(0, kMainWindow);
  EXPECT_EQ(toolkit.WaitEvent(0), kWindowActivated);
  EXPECT_EQ(toolkit.EventWindow(), kMainWindow);
  EXPECT_EQ(toolkit.ForegroundWindowNumber(), kMainWindow);
  toolkit.ActivateWindow(kPortWindow);
  toolkit.CloseWindow(kPortWindow);  // the main window is wanted in front now
  toolkit.FocusAt(0, kMainWindow);
  EXPECT_EQ(toolkit.WaitEvent(0), kNoEvent);
}

}  // namespace
}  // namespace trelvin2
