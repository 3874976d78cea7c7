// Where a serial port sits and what is plugged there, as the kernel tells it in sysfs: read
// straight from the folders, so that it needs no udev daemon (a minimal system runs none).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "serial/place_name.h"

namespace trelvin2 {

// Where the kernel shows its devices.
inline constexpr const char* kSysfsDir = "/sys";

struct PortPlace {
  // The physical socket, named as udev's ID_PATH names it: a USB adapter by its controller, its
  // hub-port path and its interface ("pci-0000:00:14.0-usb-0:1.2:1.0"; "-port1" after it for the
  // second port of one interface), which stay when the adapter is plugged back into the same hub
  // port whatever node number it gets; an on-board UART by its bus path ("pnp-00:04",
  // "pci-0000:00:16.3"). "" where the system knows none (a pty, a virtual terminal).
  std::string place;
  // What is plugged there, for a USB adapter: its IDs in four hex digits ("0403", "6001"), the
  // product text and the serial number as the adapter gives them; "" for what it does not give.
  std::string vendor_id;
  std::string product_id;
  std::string product;
  std::string serial;
  bool operator==(const PortPlace&) const = default;
};

// The place of the character device major:minor, from <sysfs_dir>/dev/char/MAJOR:MINOR.
PortPlace ReadPortPlace(unsigned major, unsigned minor, const std::string& sysfs_dir = kSysfsDir);

// Every serial port's node in device_dir: the nodes of the serial families (ttyUSB, ttyACM, ttyS,
// any number) and every other node that sysfs shows with a device behind it (ttyAMA, ttymxc, ...),
// without the ttyS nodes behind which no UART was found; in the order people count them
// (ttyUSB2 before ttyUSB12). Opens nothing.
std::vector<std::string> SerialNodes(const std::string& device_dir,
                                     const std::string& sysfs_dir = kSysfsDir);

}  // namespace trelvin2
