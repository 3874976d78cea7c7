// The operator's choice of the device's future rate and framing.
#pragma once

#include "app/program.h"
#include "loader/link_config_record.h"

namespace trelvin2 {

// Shows the settings window until "Speichern": records BaudCode and ProtocolCode, shows them in
// the main window, closes the window and returns true. False when a window's close box was used:
// the program is to end, and nothing has been sent.
bool SettingsFlow(Program& program);

}  // namespace trelvin2
