// The program as the steps behind the start button find it: on the virtual clock, the port open
// on a scripted link, the status line's grey set, the Trelvin 2's profile active and the main
// window open with all its controls, and the main window's panel over it. The unit fixtures of
// the loader steps, the update sequence and the main window's panel build on it.
#pragma once

#include <cstdint>
#include <vector>

#include "app/desktop_state.h"
#include "app/main_window_panel.h"
#include "loader/device_profiles.h"
#include "loader/open_port.h"
#include "tests/support/memory_toolkit.h"
#include "tests/support/scripted_link.h"
#include "ui/program_windows.h"

namespace trelvin2 {

struct MainWindowFixture {
  explicit MainWindowFixture(std::uint32_t tick_at_start = 0) : clock(tick_at_start) {
    program.working_port = 1;
    program.profiles = BuildDeviceProfileTable();
    program.active_profile = kTrelvin2ProfileIndex;
    OpenMainWindow(program.toolkit, program.banner_image);
  }

  // Every value the progress bar was given, in order.
  const std::vector<int>& Progress() const {
    return toolkit.FindControl(kProgressBar)->state_history;
  }

  VirtualClock clock;
  MemoryToolkit toolkit{clock};
  ScriptedLink link{clock};
  DesktopState program{toolkit, link, clock};
  // What the loader steps take: the port and the clock, and the panel over the main window.
  OpenPort port{link, 1, clock};
  MainWindowPanel panel{toolkit};
};

}  // namespace trelvin2
