// How trelvin2-cli names, opens and lists ports on POSIX.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/port_listing.h"
#include "serial/posix/posix_port_watch.h"
#include "serial/posix/posix_serial_link.h"

namespace trelvin2 {

// Why the system gives no watch of device_dir (errno error), as an operator can act on it.
std::string WatchRefusal(int error, const std::string& device_dir);

// com1 to com9 in any case, as the desktop tool maps them, a path to a device node, or a place as
// the listing shows it (LooksLikePlace).
bool CliPortNameOk(std::string_view name);

// Opens the port as resolved (PosixSerialLink::Resolve), exclusively, at the loader's 19200 8N1,
// with the desktop tool's refusals. 0 when it cannot be opened.
PortHandle OpenCliPort(PosixSerialLink& link, const PortIdentity& port);

// After OpenCliPort yielded 0: why, as the holder check says it ("/dev/pts/3 ist das Terminal
// einer Sitzung von Prozess 812 (bash)").
std::string CliRefusalReason(const PosixSerialLink& link);

// com1 to com9, then every other serial port of the link's device folder by its node
// (SerialNodes): the node each stands for, its device, its place and what is plugged there, and
// whether it is free, by the checks an open runs (CheckPort), which change nothing on the line. A
// watch, where one runs, is told of the probes' own closes of the nodes.
std::vector<PortListing> ListCliPorts(PosixSerialLink& link, const std::string& lock_dir,
                                      PosixPortWatch* watch = nullptr);

// --list-ports --watch: puts a watch of device_dir into watch (from now on the link's names keep
// their devices) and returns the wait for a change: it sleeps in poll on the watch, the close
// signals' pipe and standard output, and says kChange once a port may have come, gone or changed
// its state (the names then follow), kCloseRequest once a signal came, kOutputGone once standard
// output's reader is gone. No wait, and the system's reason in why, when the system gives no
// watch.
std::function<WatchWake()> StartCliPortWatch(PosixSerialLink& link, const std::string& device_dir,
                                             std::unique_ptr<PosixPortWatch>& watch,
                                             std::string& why);

}  // namespace trelvin2
