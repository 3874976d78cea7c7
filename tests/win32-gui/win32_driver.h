// The driver of the Toolkit contract on Win32 (tests/support/toolkit_contract.h): operator
// inputs as the controls get them from the mouse and keyboard, and what the tests read back.
#pragma once

// dbt.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/toolkit_contract.h"
#include "tests/win32-gui/win32_fixture.h"

namespace trelvin2 {

// What a thread timer does once, 30 ms into a wait.
inline std::function<void()> timer_action;

inline void CALLBACK RunTimerAction(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (timer_action) timer_action();
}

class Win32Driver : public Win32Test {
 protected:
  // A busy two-core machine may run the thread late, never early.
  static constexpr int kLateSlackMs = 900;

  void TearDown() override { timer_action = nullptr; }

  // A click as the button gets it from the mouse: queued, handled when the thread next
  // dispatches its messages.
  void Click(int control) { PostMessageW(toolkit.Control(control), BM_CLICK, 0, 0); }
  void ClickTakenIn(int control) { SendMessageW(toolkit.Control(control), BM_CLICK, 0, 0); }
  void ClickLater(int control) {
    After30Ms([this, control] { Click(control); });
  }
  // What the close box sends.
  void CloseBox(int window) { PostMessageW(toolkit.Window(window), WM_SYSCOMMAND, SC_CLOSE, 0); }
  void CloseBoxLater(int window) {
    After30Ms([this, window] { CloseBox(window); });
  }
  // The arrow key on the closed list.
  void ChooseNextItem(int list) {
    SetFocus(toolkit.Control(list));
    PostMessageW(toolkit.Control(list), WM_KEYDOWN, VK_DOWN, 0);
  }
  // What Windows sends every top-level window when a COM port came; Wine sends nothing for the
  // ports it maps to Linux nodes, so the test sends it as the system would. Sent, not posted: a
  // device notice carries a pointer, and Windows (Wine too) refuses to post such a message.
  void PortsChange() {
    static DEV_BROADCAST_PORT_W port{sizeof port, DBT_DEVTYP_PORT, 0, {L'C'}};
    for (const WindowSpec* spec : kWindowSpecs) {
      if (HWND window = toolkit.Window(spec->number)) {
        SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&port));
      }
    }
  }
  void PortsChangeLater() {
    After30Ms([this] { PortsChange(); });
  }
  // The next input that is not an activation: a window manager may move its focus about while
  // these tests run, which is not what they look at (ActivatingTheMainWindow... does).
  int NextInput(int limit_ms) {
    int event = toolkit.WaitEvent(limit_ms);
    while (event == kWindowActivated) event = toolkit.WaitEvent(limit_ms);
    return event;
  }
  static std::uint64_t NowMs() { return SteadyNowMs(); }

  bool HasWindow(int number) { return toolkit.Window(number) != nullptr; }
  bool HasControl(int number) { return toolkit.Control(number) != nullptr; }
  bool IsShown(int number) { return IsWindowVisible(toolkit.Window(number)) != FALSE; }
  bool IsEnabled(int number) { return IsWindowEnabled(toolkit.Control(number)) != FALSE; }
  int ParentOf(int number) {
    for (const WindowSpec* spec : kWindowSpecs) {
      if (GetParent(toolkit.Control(number)) == toolkit.Window(spec->number)) return spec->number;
    }
    return -1;
  }
  int ControlCount(int window) {
    int count = 0;
    for (HWND child = GetWindow(toolkit.Window(window), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      ++count;
    }
    return count;
  }
  ControlPlace Place(int number) {
    const RECT r = PlaceInWindow(toolkit.Control(number));
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  std::string ItemHint(int list, int index) { return toolkit.ItemHint(list, index); }
  HFONT FontOf(int number) {
    return reinterpret_cast<HFONT>(SendMessageW(toolkit.Control(number), WM_GETFONT, 0, 0));
  }
  bool ShowsFont(int number, int handle) {
    return FontOf(number) == (handle == 0 ? toolkit.DefaultFont() : toolkit.Font(handle));
  }
  bool ShowsBold(int number) { return Resolve(FontOf(number)).weight == FW_BOLD; }
  const std::vector<std::pair<std::string, std::string>>& MessageBoxes() { return message_boxes; }

  static void After30Ms(std::function<void()> action) {
    timer_action = std::move(action);
    SetTimer(nullptr, 0, 30, &RunTimerAction);
  }
};

}  // namespace trelvin2
