/*
 * Builds a window by opening it through the toolkit, then walking its layout steps in order,
 * creating each control and giving it its font right after. Font numbers below five come from the
 * handles kept at start-up; higher ones are fetched from the toolkit. If the window fails to open,
 * none of its controls are created.
 */
#include "ui/windows.h"

namespace trelvin2 {
namespace {

// Start-up keeps the handles of fonts 1 to 4; it loads fonts 28 and 29 without keeping theirs,
// so those are fetched by number.
int FontHandleOf(Toolkit& tk, const FontHandles& handles, int font) {
  // The array has five entries, so fonts 1 to 4 index it directly, while 28 and 29 go to
  // tk.FontHandle.
  if (font < static_cast<int>(handles.size())) return handles[static_cast<std::size_t>(font)];
  return tk.FontHandle(font);
}

void OpenFromSpec(Toolkit& tk, const FontHandles& handles, int banner_image,
                  const WindowSpec& spec) {
  if (!tk.OpenWindow(spec.number, spec.x, spec.y, spec.width, spec.height, spec.title,
                     spec.flags)) {
    // A zero from OpenWindow means no window exists to hold the controls.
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
      // A font step creates nothing and only reaches the font call below, so an existing control
      // gets its font later.
      case ControlKind::kFont:
        break;
    }
    if (c.font != kNoFont) tk.SetControlFont(c.number, FontHandleOf(tk, handles, c.font));
  }
}

}  // namespace

void OpenMainWindow(Toolkit& tk, const FontHandles& font, int banner_image) {
  OpenFromSpec(tk, font, banner_image, kMainWindowSpec);
}

void OpenPortWindow(Toolkit& tk, const FontHandles& font) {
  OpenFromSpec(tk, font, kBannerImage, kPortWindowSpec);
}

void OpenSettingsWindow(Toolkit& tk) {
  // All-zero handles suffice here because this window uses only fonts 28 and 29, which are never
  // read from the array.
  OpenFromSpec(tk, FontHandles{}, kBannerImage, kSettingsWindowSpec);
}

}  // namespace trelvin2
