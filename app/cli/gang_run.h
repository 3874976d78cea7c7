// A run on several ports at once (a production station): each port runs its own unit, or its
// own batch, on a thread of its own with its own link, panel, image cursor and trace, as a lone
// port does; the update itself stays single-port. At the end a summary per port and one exit
// status for all.
#pragma once

#include <string>

#include "app/cli/cli_main.h"
#include "app/cli/cli_options.h"

namespace trelvin2 {

// Returns the exit status: 0 when every unit on every port succeeded; after a close request the
// interrupted status (130, 143, 129); otherwise the status of the first port, in the order the
// ports were named, that has a failure (3 when it could not be opened, else its first failed
// unit's status), named on standard error; 9 (a lost record) only when no port has another
// failure.
int RunGang(const CliOptions& options, CliPlatform& platform);

// The --trace file of one port of several: the port's name before the file's extension
// ("run.trace" for com2: "run-com2.trace"; a path's node: "run-ttyUSB0.trace").
std::string GangTracePath(const std::string& trace_path, const std::string& port);

}  // namespace trelvin2
