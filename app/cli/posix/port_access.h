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

// com1 to com9 in any case, as the desktop tool maps them, or a path to a device node.
bool CliPortNameOk(std::string_view name);

// Opens com1 to com9 through the link's own mapping, a path as it is; exclusively, at the
// loader's 19200 8N1, with the desktop tool's refusals. 0 when it cannot be opened.
PortHandle OpenCliPort(PosixSerialLink& link, const std::string& name);

// After OpenCliPort yielded 0: why, as the holder check says it ("/dev/pts/3 ist das Terminal
// einer Sitzung von Prozess 812 (bash)").
std::string CliRefusalReason(const PosixSerialLink& link);

// The device the name reaches, as "c<st_rdev>" for a device node and "f<st_dev>:<st_ino>" for
// anything else, so that an alias, a by-id link and the node give one key; "" when the name
// reaches nothing.
std::string CliPortDevice(PosixSerialLink& link, const std::string& name);

// The real device behind a name or path ("/dev/ttyUSB0"), "" when there is none.
std::string DescribeCliPort(PosixSerialLink& link, const std::string& name);

// com1 to com9: the node each stands for and whether it opens. A port is probed as the desktop
// tool's port discovery probes it: opened at 19200 8N1 and closed again.
std::vector<PortListing> ListCliPorts(PosixSerialLink& link, const std::string& lock_dir);

// --list-ports --watch: puts a watch of device_dir into watch (from now on the link's names keep
// their devices) and returns the wait for a change: it sleeps in poll on the watch and the close
// signals' pipe, true once ports came or went (the names then follow), false once a signal came.
// No wait, and the system's reason in why, when the system gives no watch.
std::function<bool()> StartCliPortWatch(PosixSerialLink& link, const std::string& device_dir,
                                        std::unique_ptr<PosixPortWatch>& watch, std::string& why);

}  // namespace trelvin2
