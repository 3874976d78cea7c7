// A port's identity on Linux, resolved once: the name as a path, the node it finally reaches and
// the device that node is. Everything that lists, watches, checks or opens a port takes it from
// here, and the families of serial nodes and the device folder are written here only.
//
// Words used alike in every file: the node is a path ("/dev/ttyUSB0"), the device is what the
// kernel tells of the node (its number), and a path a name stands for may be an alias of the node.
#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "serial/posix/port_place.h"

namespace trelvin2 {

// Where the kernel makes the nodes and udev its aliases.
inline constexpr const char* kDeviceDir = "/dev";

// The nodes that take a com number without an alias, in the order they take it: USB adapters
// first (on a workstation the device is nearly always on one), then the machine's UARTs, which
// exist on most PCs whether or not a UART stands behind them.
struct NodeFamily {
  std::string_view prefix;
  int count;
};
inline constexpr std::array<NodeFamily, 3> kNodeFamilies{{
    {"ttyUSB", 10}, {"ttyACM", 10}, {"ttyS", 32},  // 32: the kernel's default bound of 8250 nodes
}};

// Whether a folder's entry is named as a node of the families ("ttyUSB3").
bool InNodeFamily(std::string_view entry);

// The node a path finally leads to, so an alias and its target compare equal; empty when the
// path leads nowhere (a missing node or a dangling link).
std::string RealPath(const std::string& path);

// A node's path below the device folder ("ttyUSB0", "pts/3"); "" for a node elsewhere.
std::string NodeInDeviceDir(const std::string& node);

// The device behind a node, as the kernel tells it: a character device by its number (st_rdev),
// which stays with the device whatever links lead to it and changes when another adapter takes
// the node's name; anything else (a plain file or a fifo in a test's folder) by its file.
struct DeviceId {
  bool character = false;
  dev_t number = 0;  // st_rdev of a character device
  dev_t file_system = 0;
  ino_t inode = 0;
  bool operator==(const DeviceId&) const = default;
  // A short text two looks at one device share ("c34816", "f2049:1234").
  std::string Key() const;
};

// The device of what path reaches, or of an open descriptor; nothing when there is none.
std::optional<DeviceId> DeviceOfPath(const std::string& path);
std::optional<DeviceId> DeviceOfDescriptor(int fd);

struct PortIdentity {
  std::string path;  // the name as a path: an alias ("/dev/com1", a by-id link) or the node
  std::string node;  // the node path finally reaches; "" when it reaches none
  DeviceId device;   // the node's device, valid when node is not ""
  PortPlace place;   // where the device sits and what is plugged there (port_place.h)
  bool Found() const { return !node.empty(); }
};

// Resolves path once: the node it reaches, that node's device and the device's place in
// sysfs_dir.
PortIdentity ResolvePort(const std::string& path, const std::string& sysfs_dir = kSysfsDir);

}  // namespace trelvin2
