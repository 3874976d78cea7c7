// A fake sysfs tree in a test's folder, as the kernel lays out its devices: folders with a
// subsystem link, attribute files, the tty class folder inside a device and its dev/char link.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace trelvin2 {

class FakeSysfs {
 public:
  explicit FakeSysfs(const std::string& root) : root_(root) {}

  // A device folder below devices/ on bus ("" for none), with its attributes.
  void Device(const std::string& path, const std::string& bus,
              std::vector<std::pair<std::string, std::string>> attributes = {}) {
    const std::filesystem::path folder = root_ / "devices" / path;
    std::filesystem::create_directories(folder);
    if (!bus.empty()) std::filesystem::create_symlink(root_ / "bus" / bus, folder / "subsystem");
    for (const auto& [name, value] : attributes) std::ofstream(folder / name) << value << '\n';
  }

  // The tty tty_name of device folder path (or a virtual one, path ""), as char major:minor.
  void Tty(const std::string& path, const std::string& tty_name, const std::string& number) {
    const std::filesystem::path device =
        path.empty() ? root_ / "devices/virtual/tty" : root_ / "devices" / path;
    const std::filesystem::path tty = device / (path.empty() ? "" : "tty") / tty_name;
    std::filesystem::create_directories(tty);
    if (!path.empty()) std::filesystem::create_symlink(device, tty / "device");
    std::filesystem::create_directories(root_ / "dev/char");
    std::filesystem::create_symlink(tty, root_ / "dev/char" / number);
    std::filesystem::create_directories(root_ / "class/tty");
    std::filesystem::create_symlink(tty, root_ / "class/tty" / tty_name);
  }

  // The device folder path and its tty go, as when an adapter is pulled.
  void Remove(const std::string& path, const std::string& tty_name, const std::string& number) {
    std::filesystem::remove_all(root_ / "devices" / path);
    std::filesystem::remove(root_ / "dev/char" / number);
    std::filesystem::remove(root_ / "class/tty" / tty_name);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace trelvin2
