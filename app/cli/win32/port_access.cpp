#include "app/cli/win32/port_access.h"

#include <windows.h>

#include <array>
#include <charconv>

#include "loader/open_port.h"

namespace trelvin2 {
namespace {

constexpr int kLastComName = 255;  // the highest number Windows gives a COM port

}  // namespace

bool CliPortNameOk(std::string_view name) {
  if (name.size() < 4 || name.size() > 6) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((name[i] | 0x20) != "com"[i]) return false;  // 0x20: ASCII lower case
  }
  int number = 0;
  const auto [end, error] = std::from_chars(name.data() + 3, name.data() + name.size(), number);
  return error == std::errc() && end == name.data() + name.size() && name[3] != '0' &&
         number >= 1 && number <= kLastComName;
}

std::string CliPortDevice(const std::string& name) {
  std::string device = name;
  for (char& c : device) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return device;
}

bool EnableVirtualTerminal(void* handle) {
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int ConsoleColumns(void* handle) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

PortHandle OpenCliPort(Win32SerialLink& link, const std::string& name) {
  return link.SerialOpen(name + kLoaderLineSettings, 0, kQueueSize, kQueueSize);
}

std::vector<PortListing> ListCliPorts(Win32SerialLink& link) {
  std::vector<PortListing> ports;
  for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
    PortListing port;
    port.name = "com" + std::to_string(n);
    std::array<char, 512> target{};
    const std::string upper = "COM" + std::to_string(n);
    if (QueryDosDeviceA(upper.c_str(), target.data(), static_cast<DWORD>(target.size())) != 0) {
      port.label = link.DescribePort(port.name);
      if (port.label.empty()) port.label = target.data();
      port.device = upper;  // Windows keeps a port's number with its device
      const PortHandle probe = OpenCliPort(link, port.name);
      if (probe != 0) {
        link.SerialClose(probe);
        port.state = PortListing::State::kFree;
      } else {
        // Windows refuses a port that another program holds with "access denied"; any other
        // refusal leaves the port as good as missing.
        port.state = GetLastError() == ERROR_ACCESS_DENIED ? PortListing::State::kHeld
                                                           : PortListing::State::kMissing;
      }
    }
    ports.push_back(port);
  }
  return ports;
}

}  // namespace trelvin2
