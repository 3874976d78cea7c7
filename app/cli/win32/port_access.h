// How trelvin2-cli names, opens and lists ports on Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/cli/port_listing.h"
#include "serial/win32/win32_serial_link.h"

namespace trelvin2 {

// Any COM name, COM1 to COM255, in any case, or a place as the listing shows it.
bool CliPortNameOk(std::string_view name);

// The device a COM name reaches: the name in capitals ("com1" and "COM1" are one port).
std::string CliPortDevice(const std::string& name);

// Opens the port exclusively at the loader's 19200 8N1, as the desktop tool does. 0 when it
// cannot be opened.
PortHandle OpenCliPort(Win32SerialLink& link, const std::string& name);

// Switches the console behind handle to virtual-terminal processing, so that the board's cursor
// moves are obeyed; false where it cannot be (an older console, no console): plain lines then.
bool EnableVirtualTerminal(void* handle);

// The width in columns of the console window behind handle now; 0 when it is no console.
int ConsoleColumns(void* handle);
// The height in rows of that window now (not of its buffer: the board's cursor moves stop at the
// window's top row); 0 when it is no console.
int ConsoleRows(void* handle);

// com1 to com9, then every other COM name the system knows (to COM255): whether the system knows
// the name, what device stands behind it (its friendly name, else the kernel device the name leads
// to), its place and what is plugged there (PortDetailsOf). Opens no port: a known port is
// kPresent.
std::vector<PortListing> ListCliPorts();

}  // namespace trelvin2
