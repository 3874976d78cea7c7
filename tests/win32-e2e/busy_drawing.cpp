// The main window changes its progress and status line, then the thread blocks without servicing
// its windows, as during a loader step: drawing_while_busy.py photographs the screen meanwhile.
// Prints "ready X Y W H" (the progress bar on the screen) and services its window until the test
// writes a line ("change": it has its picture of the unchanged bar); then changes the bar, prints
// "changed" and blocks until the next line ("end": the test has seen what it needs), so the test
// acts on what the program did, never on a schedule.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/desktop_state.h"
#include "app/main_window_panel.h"
#include "app/program_run.h"
#include "tests/support/fake_serial_link.h"
#include "tests/support/virtual_clock.h"
#include "ui/program_windows.h"
#include "ui/win32/win32_toolkit.h"

int main() {
  using namespace trelvin2;
  constexpr int kServiceSliceMs = 20;  // how often the serviced wait looks for the test's line

  Win32Toolkit toolkit(GetModuleHandleW(nullptr));
  FakeSerialLink link;
  VirtualClock clock;
  DesktopState program(toolkit, link, clock);
  StartUp(program);
  toolkit.SetControlColour(kStatusLine, kColourBackground, kStatusGrey);
  RECT bar{};
  GetWindowRect(toolkit.Control(kProgressBar), &bar);
  std::printf("ready %ld %ld %ld %ld\n", bar.left, bar.top, bar.right - bar.left,
              bar.bottom - bar.top);
  std::fflush(stdout);

  // The test's lines, read on a thread of their own: the window's thread either services its
  // window or blocks, as the case wants, never both.
  std::atomic<int> lines{0};
  std::thread reader([&lines] {
    char line[32];
    while (lines < 2 && std::fgets(line, sizeof line, stdin) != nullptr) ++lines;
    lines = 2;  // the end of the input ends the run too
  });
  while (lines < 1) toolkit.WaitEvent(kServiceSliceMs);

  toolkit.SetControlState(kProgressBar, kProgressMaximum / 2);
  toolkit.SetControlText(kStatusLine, "Lösche Modem");
  std::printf("changed\n");
  std::fflush(stdout);
  reader.join();  // busy: the window is not serviced until the test says "end"
  Shutdown(program);
  return 0;
}
