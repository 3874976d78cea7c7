// What an update shows and asks while it runs: the one interface between the loader steps and
// a front end. The desktop program implements it over its main window, trelvin2-cli over its
// terminal; the steps know nothing else of either.
#pragma once

#include <string_view>

namespace trelvin2 {

class UpdatePanel {
 public:
  virtual ~UpdatePanel() = default;

  // A step's progress or outcome, shown in place of the text before.
  virtual void ShowStatus(std::string_view text) = 0;

  // A failure where it is known. Shown as a status text; a front end with colour shows it red,
  // and every later status text too.
  virtual void ReportError(std::string_view text) = 0;

  // The progress of the whole update, 0 to kProgressMaximum.
  virtual void ShowProgress(int value) = 0;

  // The one message the operator must acknowledge or keep after the status line has moved on:
  // the loader did not answer within the connect step's half minute. The update goes on at
  // once (nothing waits for an OK).
  virtual void ShowNoLoader(std::string_view title, std::string_view text) = 0;

  // Waits at most limit_ms for the operator's close request (a window's close box, Ctrl-C, a
  // signal) and says whether one came. It may return false before the limit when other input
  // came; a caller that needs the whole time loops on the clock. A close request that came
  // before the call is reported at once.
  virtual bool CloseRequestedWithin(int limit_ms) = 0;
};

}  // namespace trelvin2
