// A station: the run on every port named, each port's unit or batch on a thread of its own with
// its own link, panel, image cursor and trace; the update itself stays single-port. A lone port is
// a station of one whose lines carry no port name. Before anything is sent, every name is resolved
// to its device and every trace is made; at the end a summary per port and one exit status.
#pragma once

#include <string>
#include <string_view>

#include "app/cli/cli_main.h"
#include "app/cli/cli_options.h"

namespace trelvin2 {

// Returns the exit status: 2 when two names reach one device or a trace cannot be made (nothing
// sent then); 0 when every unit on every port succeeded; after a close request the interrupted
// status (130, 143, 129); otherwise the status of the first port, in the order the ports were
// named, that has a failure (3 when it could not be opened, else its first failed unit's status),
// named on standard error when there are several; 9 (a lost record) only when no port has another
// failure.
int RunStation(const CliOptions& options, CliPlatform& platform);

// The --trace file of one port of several: the port's name before the file's extension
// ("run.trace" for com2: "run-com2.trace"; a path's node: "run-ttyUSB0.trace"). separators: the
// characters that end a folder's name ("/", or "\\/" on Windows), so that a dot in a folder's
// name is no extension.
std::string PortTracePath(const std::string& trace_path, const std::string& port,
                          std::string_view separators = "/");

}  // namespace trelvin2
