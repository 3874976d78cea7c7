// The operator's choice of the device's future rate and framing.
#pragma once

#include "loader/link_config_record.h"
#include "ui/toolkit.h"

namespace trelvin2 {

// Shows the settings window until "Speichern": records BaudCode and ProtocolCode in settings,
// shows them in the main window, closes the window and returns true. False when a window's close
// box was used: the program is to end, and nothing has been sent.
bool SettingsFlow(Toolkit& tk, LinkSettings& settings);

}  // namespace trelvin2
