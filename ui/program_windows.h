// The three windows, built from their layout (ui/window_layout.h).
#pragma once

#include "ui/toolkit.h"
#include "ui/window_layout.h"

namespace trelvin2 {

// Each control gets the font start-up loaded under its number (the toolkit's FontHandle).
void OpenMainWindow(Toolkit& tk, int banner_image);
void OpenPortWindow(Toolkit& tk);
void OpenSettingsWindow(Toolkit& tk);

}  // namespace trelvin2
