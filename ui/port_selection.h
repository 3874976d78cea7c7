// The operator's choice of the COM port, at start-up: the port window's flow.
#pragma once

#include <string>

#include "clock/clock.h"
#include "loader/open_port.h"
#include "serial/port_watch.h"
#include "serial/serial_link.h"
#include "ui/program_windows.h"
#include "ui/toolkit.h"

namespace trelvin2 {

inline constexpr int kFailedOpenPauseMs = 2000;

inline constexpr const char* kNoPortMessage = "Kein COM-PORT installiert!!";
inline constexpr const char* kOpenFailedMessage = "COM-Port konnte nicht geöffnet werden";

// Probes com1 to com9 (open at 19200 8N1, close) and lists the free ones in the open port
// window; selects the first. Returns how many were found. A device the user may not open is
// named in the window's message ("Kein Zugriff auf ttyUSB0 (Gruppe dialout)").
int PortDiscovery(Toolkit& tk, SerialLink& link);

// The message for a device the user may not open.
std::string PermissionMessage(const SerialLink::AccessDenial& denial);

// Shows the port window until a port is open as the WorkingPort (true, working_port set), or
// until a window's close box is used (false: the program is to end, no port is open). With a
// watch, the list follows the ports that come and go while the window is open.
bool PortSelection(Toolkit& tk, SerialLink& link, Clock& clock, PortHandle& working_port,
                   PortWatch* watch = nullptr);

}  // namespace trelvin2
