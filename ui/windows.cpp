#include "ui/windows.h"

namespace trelvin2 {
namespace {

// Start-up keeps the handles of fonts 1 to 4; it loads fonts 28 and 29 without keeping theirs,
// so those are fetched by number.
int FontHandleOf(Program& program, int font) {
  if (font < static_cast<int>(program.font_handles.size())) {
    return program.font_handles[static_cast<std::size_t>(font)];
  }
  return program.toolkit.FontHandle(font);
}

void OpenFromSpec(Program& program, const WindowSpec& spec) {
  Toolkit& tk = program.toolkit;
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
        tk.CreateImageField(c.number, c.x, c.y, c.width, c.height, program.banner_image);
        break;
      case ControlKind::kFont:
        break;
    }
    if (c.font != kNoFont) tk.SetControlFont(c.number, FontHandleOf(program, c.font));
  }
}

}  // namespace

void OpenMainWindow(Program& program) { OpenFromSpec(program, kMainWindowSpec); }
void OpenPortWindow(Program& program) { OpenFromSpec(program, kPortWindowSpec); }
void OpenSettingsWindow(Program& program) { OpenFromSpec(program, kSettingsWindowSpec); }

}  // namespace trelvin2
