/*
 * Renders an update as terminal text: status and errors as lines, the no-loader message on the
 * error stream, progress as a bar redrawn in place or as one line per new percentage. bar_drawn_
 * lets each printed line erase the bar first and ShowStatus redraw it below.
 */
#include "app/cli/cli_panel.h"

#include "loader/progress_bar.h"

namespace trelvin2 {
namespace {

// Wide enough to show every step of the bar's 0 to 4000 that an update makes, narrow enough
// for an 80-column terminal with the percentage beside it.
constexpr int kBarWidth = 50;

}  // namespace

CliPanel::CliPanel(ConsoleEvents& events, std::ostream& out, std::ostream& err,
                   bool out_is_terminal, bool progress_lines)
    : events_(events),
      out_(out),
      err_(err),
      terminal_(out_is_terminal),
      progress_lines_(progress_lines) {}

void CliPanel::PrintLine(std::string_view text) {
  ClearBar();
  out_ << text << '\n' << std::flush;
}

void CliPanel::FinishBar() {
  if (!bar_drawn_) return;
  out_ << '\n' << std::flush;
  bar_drawn_ = false;
}

bool CliPanel::CloseRequestedWithin(int limit_ms) {
  return events_.Wait(limit_ms) != ConsoleEvents::Request::kNone;
}

void CliPanel::ShowStatus(std::string_view text) {
  if (text == status_) return;
  status_ = text;
  const bool redraw = bar_drawn_;
  PrintLine(text);
  // Reset so that, off a terminal, the next progress call prints its percentage under the new
  // status even when unchanged.
  shown_percent_ = -1;
  if (redraw) DrawBar();
}

void CliPanel::ShowProgress(int value) {
  progress_ = value;
  const int percent = ProgressPercent(value);
  if (terminal_) {
    DrawBar();
  } else if (progress_lines_ && percent != shown_percent_) {
    out_ << "Fortschritt: " << percent << " %\n" << std::flush;
  }
  shown_percent_ = percent;
}

// The title is not shown; out is flushed first so the cleared bar reaches the terminal before the
// message on err.
void CliPanel::ShowNoLoader(std::string_view, std::string_view text) {
  ClearBar();
  out_ << std::flush;
  err_ << text << '\n' << std::flush;
}

void CliPanel::DrawBar() {
  const int percent = ProgressPercent(progress_);
  // For percent 37, filled is 37 * 50 / 100 = 18: 18 '#' and 32 '-'. The padding below makes "  5
  // %" and "100 %" equally wide, so each redraw covers the last.
  const int filled = percent * kBarWidth / 100;
  out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), '-') << "] ";
  if (percent < 100) out_ << ' ';
  if (percent < 10) out_ << ' ';
  out_ << percent << " %" << std::flush;
  bar_drawn_ = true;
}

void CliPanel::ClearBar() {
  if (!bar_drawn_) return;
  out_ << "\r\033[K";  // back to the line's start, erase to its end
  bar_drawn_ = false;
}

}  // namespace trelvin2
