// trelvin2-cli's UpdatePanel: what the main window would show, as lines on a terminal.
//
//   status        every new text as a line of its own (an error too: the terminal has no red);
//   progress      on a terminal a bar redrawn in place on its own line; otherwise a plain line
//                 whenever the whole percentage changes;
//   no loader     the message's text as a line on the error stream (nothing waits for an OK);
//   close request Ctrl-C (or the platform's equivalent) or the end of the operator's input.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "app/cli/console_events.h"
#include "app/cli/port_console.h"
#include "loader/progress_bar.h"

namespace trelvin2 {

class CliPanel : public PortConsole {
 public:
  // Status lines and progress go to out; the no-loader message to err. out_is_terminal chooses
  // the bar; elsewhere each new percentage is a line, unless progress_lines is false (a
  // service's journal, where a countdown of every socket's wait would bury the records).
  CliPanel(ConsoleEvents& events, std::ostream& out, std::ostream& err, bool out_is_terminal,
           bool progress_lines = true);

  // Writes a line of the program's own on out, clearing a bar first so the two do not mix.
  void PrintLine(std::string_view text) override;
  // Ends the bar's line, so that what follows starts on a line of its own.
  void FinishBar() override;

  // The same text again leaves the lines as they are.
  void ShowStatus(std::string_view text) override;
  void ReportError(std::string_view text) override { ShowStatus(text); }
  void ShowProgress(int value) override;
  void ShowNoLoader(std::string_view title, std::string_view text) override;
  bool CloseRequestedWithin(int limit_ms) override;

 private:
  void DrawBar();
  void ClearBar();

  ConsoleEvents& events_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool progress_lines_;
  std::string status_;
  int progress_ = 0;
  int shown_percent_ = -1;  // the percentage last printed; -1 when none since the last status
  bool bar_drawn_ = false;  // the cursor stands at the end of a drawn bar
};

}  // namespace trelvin2
