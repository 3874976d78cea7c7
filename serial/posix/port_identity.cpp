/*
 * Resolves a port's path once into a PortIdentity: the canonical node, a DeviceId from stat, and,
 * for a character device, its place in sysfs by major and minor number. A character device is
 * identified by its device number alone, and any other file by its file system and inode. Key
 * prints either kind of DeviceId as a short text.
 */
#include "serial/posix/port_identity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace trelvin2 {
namespace {

// Fields of the other kind stay 0, so two links to one character device compare equal.
DeviceId IdOf(const struct stat& info) {
  DeviceId id;
  if (S_ISCHR(info.st_mode)) {
    id.character = true;
    id.number = info.st_rdev;
  } else {
    id.file_system = info.st_dev;
    id.inode = info.st_ino;
  }
  return id;
}

}  // namespace

// A prefix match only: "ttyS10" and also "ttyUSBx" count.
bool InNodeFamily(std::string_view entry) {
  for (const NodeFamily& family : kNodeFamilies) {
    if (entry.starts_with(family.prefix)) return true;
  }
  return false;
}

std::string RealPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  // canonical follows every link and fails on a dangling one, which gives "".
  return error ? std::string() : real.string();
}

std::string NodeInDeviceDir(const std::string& node) {
  const std::string folder = std::string(kDeviceDir) + "/";
  // "/dev/pts/3" gives "pts/3"; the trailing slash keeps "/devices/x" out.
  return node.starts_with(folder) ? node.substr(folder.size()) : std::string();
}

std::string DeviceId::Key() const {
  // Printed into a buffer: GCC 12 at -O3 warns falsely (-Wrestrict) on std::to_string joined to
  // a literal.
  char key[64];
  if (character) {
    // 64 bytes holds the letter, a colon and two 20-digit numbers.
    std::snprintf(key, sizeof key, "c%ju", static_cast<std::uintmax_t>(number));
  } else {
    std::snprintf(key, sizeof key, "f%ju:%ju", static_cast<std::uintmax_t>(file_system),
                  static_cast<std::uintmax_t>(inode));
  }
  return key;
}

std::optional<DeviceId> DeviceOfPath(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdOf(info);
}

std::optional<DeviceId> DeviceOfDescriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return IdOf(info);
}

PortIdentity ResolvePort(const std::string& path, const std::string& sysfs_dir) {
  PortIdentity identity;
  identity.path = path;
  const std::string node = RealPath(path);
  const std::optional<DeviceId> device = DeviceOfPath(node);
  // When the node vanished between canonical and stat, identity stays with Found() false.
  if (node.empty() || !device) return identity;
  identity.node = node;
  identity.device = *device;
  if (device->character) {
    identity.place = ReadPortPlace(major(device->number), minor(device->number), sysfs_dir);
  }
  return identity;
}

}  // namespace trelvin2
