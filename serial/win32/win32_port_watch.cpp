#include "serial/win32/win32_port_watch.h"

#include <windows.h>

#include <array>
#include <string>

#include "serial/win32/port_names.h"

namespace trelvin2 {

std::vector<WatchedPort> Win32PortWatch::Present() {
  std::vector<WatchedPort> present;
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "com" + std::to_string(n);
    // The system's name table: a port is there when COMn leads to a device. Nothing is opened.
    std::array<char, 512> target{};
    if (QueryDosDeviceA(("COM" + std::to_string(n)).c_str(), target.data(),
                        static_cast<DWORD>(target.size())) == 0) {
      continue;
    }
    present.push_back({name, "COM" + std::to_string(n), PortFriendlyName(name)});
  }
  return present;
}

}  // namespace trelvin2
