// A port's place on Windows, from the location paths the system keeps for its device
// (SPDRP_LOCATION_PATHS, DEVPKEY_Device_LocationPaths): written in the same kind of words as the
// place on Linux, so that a station's file reads alike on both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelvin2 {

// One location path as a place: "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)" gives
// "pci-0:14.0-usb-0:2.3" (the root bus, each PCI device and function, the USB root, each hub
// port); "#USBMI(2)" adds the interface as ":1.2" (Windows runs a composite device in its first
// configuration); "ACPI(_SB_)#ACPI(PCI0)#ACPI(UAR1)" gives "acpi-_SB_.PCI0.UAR1". "" for a path
// with anything else in it: no place rather than a wrong one.
std::string PlaceOfLocationPath(std::string_view path);

// The first of a device's location paths that gives a place; "" for none.
std::string PlaceOfLocationPaths(const std::vector<std::string>& paths);

// What a USB device's instance ID tells of it ("USB\\VID_0403&PID_6001\\A12345"): its IDs in four
// hex digits, lower case as on Linux, and its serial number, which Windows puts as the ID's last
// part; a last part with '&' in it is a number Windows made up for a device without one. Empty
// fields for an ID of another bus or form.
struct UsbInstance {
  std::string vendor_id;
  std::string product_id;
  std::string serial;
};
UsbInstance UsbInstanceOf(std::string_view instance_id);

}  // namespace trelvin2
