/*
 * Passes the loader's status text, errors, progress and close checks to the main window's status
 * line, progress bar and message box through the toolkit.
 */
#include "app/main_window_panel.h"

#include "ui/program_windows.h"

namespace trelvin2 {

void MainWindowPanel::ShowStatus(std::string_view text) {
  toolkit_.SetControlColour(kStatusLine, kColourBackground, kStatusGrey);
  toolkit_.SetControlText(kStatusLine, text);
}

void MainWindowPanel::ReportError(std::string_view text) {
  toolkit_.SetControlColour(kStatusLine, kColourText, kErrorRed);
  toolkit_.SetControlColour(kStatusLine, kColourBackground, kStatusGrey);
  ShowStatus(text);
}

void MainWindowPanel::ShowProgress(int value) { toolkit_.SetControlState(kProgressBar, value); }

void MainWindowPanel::ShowNoLoader(std::string_view title, std::string_view text) {
  toolkit_.ShowMessageBox(title, text);
}

// Waits for one toolkit event up to limit_ms; any other event that comes first ends the wait with
// false.
bool MainWindowPanel::CloseRequestedWithin(int limit_ms) {
  return toolkit_.WaitEvent(limit_ms) == kCloseRequest;
}

}  // namespace trelvin2
