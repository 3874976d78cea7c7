/*
 * Runs the whole desktop program against a simulated device on one virtual clock, with a toolkit
 * subclass that logs status-line texts and message boxes and keeps the main window's last state.
 * The constructor queues the operator's inputs up front; after that, every event wait runs the
 * caller's on_wait hook and then OperatorStep. OperatorStep asks to close the main window once the
 * run passes kRunLimitMs. It also schedules that close kOperatorReadsMs after the program first
 * sits idle in its main loop past the connect phase. Results are read afterwards from the device
 * transcript and the toolkit's logs.
 */
#include "tests/support/desktop_run_harness.h"

#include <algorithm>
#include <thread>

#include "app/program_run.h"
#include "loader/device_profiles.h"
#include "ui/port_selection.h"
#include "ui/program_windows.h"
#include "ui/settings_flow.h"

namespace trelvin2 {

// The start is taken before the base wait, so the time the base wait itself took counts toward the
// sleep; the base wait has already moved the virtual clock to its deadline.
int RecordingToolkit::WaitEvent(int limit_ms) {
  const auto started = std::chrono::steady_clock::now();
  const int event = MemoryToolkit::WaitEvent(limit_ms);
  if (real_time_ && event == kNoEvent && limit_ms > 0) {
    std::this_thread::sleep_until(started + std::chrono::milliseconds(limit_ms));
  }
  return event;
}

void RecordingToolkit::SetControlText(int number, std::string_view text) {
  // Checked before the base call, which ignores unknown controls, so only texts that reached an
  // existing status line are logged.
  const bool shown = FindControl(number) != nullptr;
  MemoryToolkit::SetControlText(number, text);
  if (shown && number == kStatusLine) {
    status_log.push_back({clock_.NowUs(), std::string(text)});
    status_real_times.push_back(std::chrono::steady_clock::now());
  }
}

void RecordingToolkit::ShowMessageBox(std::string_view title, std::string_view text) {
  MemoryToolkit::ShowMessageBox(title, text);
  message_box_log.push_back({clock_.NowUs(), std::string(text)});
}

void RecordingToolkit::ReleaseAll() {
  // The snapshot must come before the base call: once windows and controls are cleared, a snapshot
  // would report the window closed and its status empty.
  at_release_ = Snapshot();
  MemoryToolkit::ReleaseAll();
}

RecordingToolkit::MainWindowState RecordingToolkit::MainWindow() const {
  return at_release_ ? *at_release_ : Snapshot();
}

// Missing controls leave the defaults, e.g. no status line gives an empty status and no colours.
RecordingToolkit::MainWindowState RecordingToolkit::Snapshot() const {
  MainWindowState state;
  state.open = FindWindow(kMainWindow) != nullptr;
  if (const Control* line = FindControl(kStatusLine)) {
    state.status = line->text;
    state.text_colour = line->text_colour;
    state.background_colour = line->background_colour;
  }
  if (const Control* bar = FindControl(kProgressBar)) state.progress = bar->state_history;
  if (const Control* button = FindControl(kStartButton)) state.start_disabled = button->disabled;
  return state;
}

void QueueOperatorScript(MemoryToolkit& toolkit, const OperatorScript& script) {
  // These inputs are queued in the order the windows expect them; a negative position skips its
  // Select and keeps the list's default.
  toolkit.Click(kPortOkButton);  // com1, the first free port, is selected already
  if (script.rate_position >= 0) toolkit.Select(kRateList, script.rate_position);
  if (script.framing_position >= 0) toolkit.Select(kFramingList, script.framing_position);
  toolkit.Click(kSaveButton);
  toolkit.ClickAt(script.start_press_ms, kStartButton);
}

// Members are built in their declaration order (clock, device, link, toolkit, program), which this
// list relies on: link and toolkit use clock, and program uses toolkit, link and clock.
DesktopRunHarness::DesktopRunHarness(sim::Scenario scenario, OperatorScript script)
    : device(std::move(scenario)),
      link(clock, device),
      toolkit(clock),
      program(toolkit, link, clock) {
  QueueOperatorScript(toolkit, script);
  toolkit.on_wait = [this](MemoryToolkit&) {
    if (on_wait) on_wait(*this);
    OperatorStep();
  };
}

// True only for a 0 set after a kProgressMaximum: {0, max, 40, 0} gives true, {0, max} and {0}
// give false.
bool DesktopRunHarness::UpdateHasLeftTheConnectPhase() const {
  const MemoryToolkit::Control* bar = toolkit.FindControl(kProgressBar);
  if (bar == nullptr) return false;
  const auto& history = bar->state_history;
  // The connect step starts the bar at full and sets it to 0 when its attempts end.
  const auto full = std::find(history.begin(), history.end(), kProgressMaximum);
  return full != history.end() && std::find(full, history.end(), 0) != history.end();
}

void DesktopRunHarness::OperatorStep() {
  const std::uint64_t now_ms = clock.NowUs() / 1000;
  // gave_up makes the close request happen once, even though later waits still pass the limit.
  if (!gave_up && now_ms > kRunLimitMs) {
    gave_up = true;
    toolkit.Close(kMainWindow);
    return;
  }
  // The main loop alone waits without a limit once the update has begun.
  const bool in_main_loop =
      program.active_profile == kTrelvin2ProfileIndex && toolkit.wait_limits.back() == kNoTimeLimit;
  const MemoryToolkit::Control* button = toolkit.FindControl(kStartButton);
  if (!in_main_loop || button == nullptr || !button->disabled || !UpdateHasLeftTheConnectPhase()) {
    return;
  }
  ++idle_waits;
  // Only the first idle wait schedules the close. Example: now 12,345,200 µs rounds up to 12,346
  // ms, so the close is due at 17,346 ms, never before 5 s have passed.
  if (!idle_after_update_us) {
    idle_after_update_us = clock.NowUs();
    const std::uint64_t next_whole_ms = (clock.NowUs() + 999) / 1000;
    toolkit.CloseAt(next_whole_ms + kOperatorReadsMs, kMainWindow);
  }
}

int DesktopRunHarness::Run() {
  exit_status = RunProgram(program);
  ended_us = clock.NowUs();
  return exit_status;
}

// Only bytes towards the device are kept, so the device's answers never appear here.
std::string DesktopRunHarness::SentBytesFrom(std::uint64_t at_us) const {
  std::string bytes;
  for (const sim::LineByte& byte : device.Transcript()) {
    if (byte.direction == sim::Direction::kToDevice && byte.time_us >= at_us) {
      bytes += static_cast<char>(byte.value);
    }
  }
  return bytes;
}

std::string DesktopRunHarness::SentBytes() const { return SentBytesFrom(0); }

std::vector<std::uint64_t> DesktopRunHarness::SentTimesUs() const {
  std::vector<std::uint64_t> times;
  for (const sim::LineByte& byte : device.Transcript()) {
    if (byte.direction == sim::Direction::kToDevice) times.push_back(byte.time_us);
  }
  return times;
}

// The log is in showing order, so a text shown twice gives its earlier moment.
std::optional<std::uint64_t> DesktopRunHarness::StatusShownUs(std::string_view text) const {
  for (const RecordingToolkit::Timed& shown : toolkit.status_log) {
    if (shown.text == text) return shown.at_us;
  }
  return std::nullopt;
}

}  // namespace trelvin2
