// The three windows, built from their layout (ui/window_layout.h).
#pragma once

#include <array>

#include "ui/toolkit.h"
#include "ui/window_layout.h"

namespace trelvin2 {

// The handles of fonts 1 to 4 by number, loaded once at start-up; index 0 unused.
using FontHandles = std::array<int, 5>;

void OpenMainWindow(Toolkit& tk, const FontHandles& font, int banner_image);
void OpenPortWindow(Toolkit& tk, const FontHandles& font);
// The settings window's fonts (28 and 29) are fetched by number.
void OpenSettingsWindow(Toolkit& tk);

}  // namespace trelvin2
