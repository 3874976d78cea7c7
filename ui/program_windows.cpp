/*
 * Builds each window from its layout spec: the window opens first, then its controls follow in the
 * spec's order, each given its loaded font when the step names one.
 */
#include "ui/program_windows.h"

namespace trelvin2 {
namespace {

void OpenFromSpec(Toolkit& tk, int banner_image, const WindowSpec& spec) {
  // When the window does not open, none of its controls are created.
  if (!tk.OpenWindow(spec.number, spec.x, spec.y, spec.width, spec.height, spec.title,
                     spec.flags)) {
    return;
  }
  for (const ControlStep& c : spec.steps) {
    switch (c.kind) {
      case ControlKind::kText:
        tk.CreateTextField(c.number, c.x, c.y, c.width, c.height, c.text, c.flags);
        break;
      case ControlKind::kButton:
        tk.CreateButton(c.number, c.x, c.y, c.width, c.height, c.text);
        break;
      case ControlKind::kList:
        tk.CreateComboBox(c.number, c.x, c.y, c.width, c.height);
        break;
      case ControlKind::kProgress:
        tk.CreateProgressBar(c.number, c.x, c.y, c.width, c.height, 0, kProgressMaximum, c.flags);
        break;
      case ControlKind::kImage:
        tk.CreateImageField(c.number, c.x, c.y, c.width, c.height, banner_image);
        break;
      // A font step creates no control, but it still reaches the font assignment below.
      case ControlKind::kFont:
        break;
    }
    if (c.font != kNoFont) tk.SetControlFont(c.number, tk.FontHandle(c.font));
  }
}

}  // namespace

void OpenMainWindow(Toolkit& tk, int banner_image) {
  OpenFromSpec(tk, banner_image, kMainWindowSpec);
}

// The port and settings windows take kBannerImage; only the main window's image is passed in by
// the caller.
void OpenPortWindow(Toolkit& tk) { OpenFromSpec(tk, kBannerImage, kPortWindowSpec); }

void OpenSettingsWindow(Toolkit& tk) { OpenFromSpec(tk, kBannerImage, kSettingsWindowSpec); }

}  // namespace trelvin2
