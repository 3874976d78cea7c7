/*
 * Turns a Windows device's location paths into a place string, and splits a USB instance ID into
 * its IDs and serial. PlaceOfLocationPath walks the '#'-separated segments from left to right,
 * with Split parsing each as kind(value). A small state records the last kind seen and admits only
 * the orders the header lists; any other segment, or a chain that names no socket, gives "".
 * Number and Lower put hex values in lower case without leading zeros.
 */
#include "serial/location_place.h"

#include <algorithm>
#include <cctype>

namespace trelvin2 {
namespace {

// "PCI(1C04)" as kind "PCI" and value "1C04"; false for anything not of that form.
bool Split(std::string_view segment, std::string_view& kind, std::string_view& value) {
  const std::size_t open = segment.find('(');
  // open == 0 rejects an empty kind; the value is what lies between the first '(' and the final
  // ')'.
  if (open == 0 || open == std::string_view::npos || !segment.ends_with(')')) return false;
  kind = segment.substr(0, open);
  value = segment.substr(open + 1, segment.size() - open - 2);
  // Parentheses or '#' inside the value would mean a nested or merged segment, so those are
  // refused.
  return !value.empty() && value.find_first_of("()#") == std::string_view::npos;
}

bool Hex(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A hex number without its leading zeros ("04" gives "4", "00" gives "0").
std::string Number(std::string_view hex) {
  const std::size_t first = hex.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : Lower(hex.substr(first));
}

bool AcpiName(std::string_view name) {
  // Split never yields an empty value, so a name here has 1 to 4 characters.
  return name.size() <= 4 && std::all_of(name.begin(), name.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
         });
}

}  // namespace

std::string PlaceOfLocationPath(std::string_view path) {
  std::string place;
  enum class Last { kNothing, kPci, kUsbRoot, kUsb, kInterface, kAcpi } last = Last::kNothing;
  int pci_devices = 0;
  // Checked first because the loop stops at an empty remainder and would never see the empty
  // segment after a final '#'.
  if (path.ends_with('#')) return {};  // a segment cut off
  while (!path.empty()) {
    const std::size_t hash = path.find('#');
    const std::string_view segment = path.substr(0, hash);
    path = hash == std::string_view::npos ? std::string_view() : path.substr(hash + 1);
    std::string_view kind, value;
    if (!Split(segment, kind, value)) return {};
    // Each branch accepts its kind only after the kind the chain allows before it, so the segment
    // order is fixed.
    if (kind == "PCIROOT" && last == Last::kNothing && Hex(value)) {
      place = "pci-";
      place += Number(value);
      last = Last::kPci;
    } else if (kind == "PCI" && last == Last::kPci && value.size() == 4 && Hex(value)) {
      // Device and function, two hex digits each. (Appended piece by piece: GCC 12 at -O3 warns
      // falsely, -Wrestrict, inside std::string's operator+.)
      place += ':';
      // The device keeps both its digits ("0C" gives "0c") while the function loses leading zeros,
      // so "PCI(1400)" appends ":14.0".
      place += Lower(value.substr(0, 2));
      place += '.';
      place += Number(value.substr(2));
      // last stays kPci, so further PCI segments append more devices; the count lets a USB chain
      // stand only below at least one PCI device.
      ++pci_devices;
    } else if (kind == "USBROOT" && last == Last::kPci && Hex(value)) {
      place += "-usb-";
      place += Number(value);
      place += ':';
      last = Last::kUsbRoot;
    } else if (kind == "USB" && (last == Last::kUsbRoot || last == Last::kUsb) && Hex(value)) {
      // The first hub port follows the root's ':' directly and each later one is joined with '.',
      // so USB(2)#USB(3) gives "2.3".
      if (last == Last::kUsb) place += '.';
      place += Number(value);
      last = Last::kUsb;
    } else if (kind == "USBMI" && last == Last::kUsb && Hex(value)) {
      place += ":1.";
      place += Number(value);
      last = Last::kInterface;
    } else if (kind == "ACPI" && (last == Last::kNothing || last == Last::kAcpi) &&
               AcpiName(value)) {
      place += last == Last::kNothing ? "acpi-" : ".";
      place += value;
      last = Last::kAcpi;
    } else {
      return {};
    }
  }
  // A PCI root alone, or a USB root without a port, names no socket.
  const bool names_a_socket = last == Last::kAcpi || (pci_devices > 0 && last != Last::kUsbRoot);
  if (!names_a_socket) return {};
  return place;
}

std::string PlaceOfLocationPaths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::string place = PlaceOfLocationPath(path);
    if (!place.empty()) return place;
  }
  return {};
}

UsbInstance UsbInstanceOf(std::string_view instance_id) {
  UsbInstance usb;
  const std::size_t first = instance_id.find('\\');
  const std::size_t last = instance_id.rfind('\\');
  // With fewer than two backslashes there is no separate serial part, and all fields stay empty.
  if (first == std::string_view::npos || last == first) return usb;
  if (Lower(instance_id.substr(0, first)) != "usb") return usb;
  const std::string_view ids = instance_id.substr(first + 1, last - first - 1);
  // "VID_0403&PID_6001", perhaps with "&MI_02" after it for an interface.
  auto id_after = [&ids](std::string_view key) -> std::string {
    // The search runs on a lower-cased copy but cuts from ids itself, which has the same length;
    // "VID_0403&PID_6001" gives "0403" and "6001".
    const std::size_t at = Lower(ids).find(key);
    if (at == std::string::npos || at + key.size() + 4 > ids.size()) return {};
    const std::string_view hex = ids.substr(at + key.size(), 4);
    return Hex(hex) ? Lower(hex) : std::string();
  };
  usb.vendor_id = id_after("vid_");
  usb.product_id = id_after("pid_");
  // If either ID is missing, the whole result is cleared, serial included.
  if (usb.vendor_id.empty() || usb.product_id.empty()) return {};
  const std::string_view serial = instance_id.substr(last + 1);
  // A serial such as "A12345" is kept exactly as written, not lower-cased.
  if (serial.find('&') == std::string_view::npos) usb.serial = std::string(serial);
  return usb;
}

}  // namespace trelvin2
