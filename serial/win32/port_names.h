// What Windows calls the devices behind the COM names.
#pragma once

#include <string>
#include <string_view>

namespace trelvin2 {

// The friendly name Windows' device manager shows for the port comN ("USB Serial Port"), in
// UTF-8, without the "(COMn)" the system appends; empty when the port is not a device of the
// Ports class (a redirected or virtual port, or Wine's mapped ports).
std::string PortFriendlyName(std::string_view device_name);

// Where the port comN sits and what is plugged there, from its device in the Ports class and that
// device's parents (the USB device of an adapter is the port's parent or grandparent): the place
// from the first location path of the device or a parent that gives one (PlaceOfLocationPaths),
// the USB IDs and serial number from the first USB instance ID on the way up. Nothing is opened.
// Empty fields where the system tells nothing (Wine's mapped ports).
struct PortDetails {
  std::string place;
  std::string vendor_id;
  std::string product_id;
  std::string serial;
};
PortDetails PortDetailsOf(std::string_view device_name);

// The COM name ("COM7") of the port whose place is place; "" when no port sits there.
std::string ComNameAtPlace(std::string_view place);

// "USB Serial Port (COM3)" -> "USB Serial Port" for "com3"; other texts stay as they are.
std::string WithoutPortSuffix(std::string friendly_name, std::string_view device_name);

}  // namespace trelvin2
