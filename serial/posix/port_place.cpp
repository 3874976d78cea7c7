#include "serial/posix/port_place.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <tuple>

#include "serial/posix/port_identity.h"

namespace trelvin2 {
namespace {

namespace fs = std::filesystem;

// The bus a sysfs folder's device is on ("usb", "pci"), from its subsystem link; "" for none.
std::string Subsystem(const fs::path& folder) {
  std::error_code error;
  const fs::path target = fs::read_symlink(folder / "subsystem", error);
  return error ? std::string() : target.filename().string();
}

// The first line of a sysfs attribute, "" where there is none.
std::string Attribute(const fs::path& folder, const char* name) {
  std::ifstream file(folder / name);
  std::string line;
  std::getline(file, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

fs::path Canonical(const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  return error ? fs::path() : real;
}

// A device by its bus and its name on that bus ("pci-0000:00:14.0", "pnp-00:04"); "" when the
// folder tells no bus.
std::string BusPlace(const fs::path& folder) {
  const std::string bus = Subsystem(folder);
  return bus.empty() ? std::string() : bus + "-" + folder.filename().string();
}

// The "-portN" of a device's Nth port where one device has several (a port number that is not 0).
std::string PortSuffix(const std::string& number) {
  return number.empty() || number == "0" ? std::string() : "-port" + number;
}

// A USB adapter: the controller's place, then "usb-0:" and the hub-port path ("1-1.2" is bus 1,
// root port 1, hub port 2: the bus number is left out, as the controller names the bus), then the
// interface's configuration and number ("1-1.2:1.0"), so that the ports of a multi-port adapter
// differ.
PortPlace UsbPlace(const fs::path& usb_device, const fs::path& interface, std::string suffix) {
  PortPlace place;
  place.vendor_id = Attribute(usb_device, "idVendor");
  place.product_id = Attribute(usb_device, "idProduct");
  place.product = Attribute(usb_device, "product");
  place.serial = Attribute(usb_device, "serial");
  fs::path root_hub = usb_device;
  while (Subsystem(root_hub.parent_path()) == "usb") root_hub = root_hub.parent_path();
  const std::string controller = BusPlace(root_hub.parent_path());
  const std::string name = usb_device.filename().string();
  const std::size_t dash = name.find('-');
  if (controller.empty() || dash == std::string::npos) return place;
  place.place = controller + "-usb-0:" + name.substr(dash + 1);
  if (!interface.empty()) {
    const std::string interface_name = interface.filename().string();
    const std::size_t colon = interface_name.find(':');
    if (colon != std::string::npos) place.place += interface_name.substr(colon);
  }
  place.place += suffix;
  return place;
}

}  // namespace

PortPlace ReadPortPlace(unsigned major, unsigned minor, const std::string& sysfs_dir) {
  const fs::path class_dir = Canonical(fs::path(sysfs_dir) / "dev" / "char" /
                                       (std::to_string(major) + ":" + std::to_string(minor)));
  if (class_dir.empty()) return {};
  fs::path device = Canonical(class_dir / "device");
  if (device.empty()) return {};  // a virtual terminal, a pty: no place

  const std::string bus = Subsystem(device);
  if (bus == "usb-serial") {
    // ttyUSB0's folder sits in its interface, the interface in the USB device.
    return UsbPlace(device.parent_path().parent_path(), device.parent_path(),
                    PortSuffix(Attribute(device, "port_number")));
  }
  if (bus == "usb") {
    // ttyACM0's device is its interface; a device folder itself has the IDs.
    if (fs::exists(device / "idVendor")) return UsbPlace(device, {}, {});
    return UsbPlace(device.parent_path(), device, {});
  }
  // The serial core shows a UART as a port in a controller, both on the serial-base bus
  // ("00:04:0.0" in "00:04:0"), below the device that the bus knows ("00:04" on pnp).
  std::string suffix;
  if (bus == "serial-base") {
    const std::string port = device.filename().string();
    const std::size_t dot = port.rfind('.');
    if (dot != std::string::npos) suffix = PortSuffix(port.substr(dot + 1));
    while (Subsystem(device) == "serial-base") device = device.parent_path();
  }
  PortPlace place;
  place.place = BusPlace(device);
  if (!place.place.empty()) place.place += suffix;
  return place;
}

std::vector<std::string> SerialNodes(const std::string& device_dir, const std::string& sysfs_dir) {
  const fs::path tty_class = fs::path(sysfs_dir) / "class" / "tty";
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(device_dir, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code missing;
    const bool has_device = fs::exists(tty_class / name / "device", missing);
    if (!InNodeFamily(name) && !has_device) continue;
    // The 8250 driver's nodes without a UART behind them: the serial core calls their type 0.
    if (name.starts_with("ttyS") && Attribute(tty_class / name, "type") == "0") continue;
    names.push_back(name);
  }
  // ttyUSB2 before ttyUSB12: by the name's letters, then by its number.
  auto split = [](const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0) --digits;
    const std::string number = name.substr(digits);
    return std::make_tuple(name.substr(0, digits), number.size(), number);
  };
  std::sort(names.begin(), names.end(),
            [&split](const std::string& a, const std::string& b) { return split(a) < split(b); });
  std::vector<std::string> nodes;
  for (const std::string& name : names) nodes.push_back((fs::path(device_dir) / name).string());
  return nodes;
}

}  // namespace trelvin2
