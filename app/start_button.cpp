#include "app/start_button.h"

#include "app/main_window_panel.h"
#include "loader/update_sequence.h"
#include "ui/program_windows.h"

namespace trelvin2 {
namespace {

// The success message stays ms long. The device is done by then, so a close request (a signal,
// the close box) ends the wait at once instead of being held back for 3 s. Other input is
// dropped: the start button, the only control that acts, is disabled.
void ShowSuccessFor(DesktopState& program, UpdatePanel& panel, int ms) {
  const std::uint32_t start = program.clock.TickMs();
  for (;;) {
    const std::int32_t left = ms - TickDiff(program.clock.TickMs(), start);
    if (left <= 0 || panel.CloseRequestedWithin(left)) return;
  }
}

}  // namespace

UpdateRecord PressStartButton(DesktopState& program) {
  program.toolkit.DisableControl(kStartButton, 1);
  MainWindowPanel panel(program.toolkit);
  OpenPort port{program.link, program.working_port, program.clock};
  const UpdateRecord record =
      UpdateSequence(port, program.ActiveProfile(), program.image_cursor, program.settings, panel);
  if (record.outcome == UpdateOutcome::kSucceeded) ShowSuccessFor(program, panel, kSuccessShownMs);
  if (record.outcome == UpdateOutcome::kSucceeded ||
      record.outcome == UpdateOutcome::kInterrupted) {
    program.last_event_code = kCloseRequest;
  }
  return record;
}

}  // namespace trelvin2
