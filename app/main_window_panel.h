// The desktop program's UpdatePanel: the main window's status line, progress bar and message box.
#pragma once

#include <cstdint>
#include <string_view>

#include "loader/update_panel.h"
#include "ui/toolkit.h"

namespace trelvin2 {

inline constexpr std::uint32_t kStatusGrey = Rgb(207, 207, 207);
inline constexpr std::uint32_t kErrorRed = Rgb(255, 0, 0);

class MainWindowPanel : public UpdatePanel {
 public:
  // The status line's background is kStatusGrey from the first text on.
  explicit MainWindowPanel(Toolkit& toolkit) : toolkit_(toolkit) {}

  // Grey background, then the text; the text colour stays as it is.
  void ShowStatus(std::string_view text) override;
  // Red text on grey, then the text. The red stays for every later text too.
  void ReportError(std::string_view text) override;
  // The progress bar's value.
  void ShowProgress(int value) override;
  // A message box; the toolkit does not wait for its OK.
  void ShowNoLoader(std::string_view title, std::string_view text) override;
  // One event wait: true when it delivered a close request, false after the limit or on any
  // other event.
  bool CloseRequestedWithin(int limit_ms) override;

 private:
  Toolkit& toolkit_;
};

}  // namespace trelvin2
