// The three windows, built from their layout (ui/window_layout.h).
#pragma once

#include "app/program.h"
#include "ui/window_layout.h"

namespace trelvin2 {

void OpenMainWindow(Program& program);
void OpenPortWindow(Program& program);
void OpenSettingsWindow(Program& program);

}  // namespace trelvin2
