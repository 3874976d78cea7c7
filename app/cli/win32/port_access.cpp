#include "app/cli/win32/port_access.h"

#include <windows.h>

#include <array>
#include <charconv>

#include "loader/open_port.h"
#include "serial/place_name.h"
#include "serial/win32/port_names.h"
#include "text/win32/wide_text.h"

namespace trelvin2 {
namespace {

constexpr int kLastComName = 255;  // the highest number Windows gives a COM port

}  // namespace

bool CliPortNameOk(std::string_view name) {
  if (LooksLikePlace(name)) return true;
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

int ConsoleRows(void* handle) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return info.srWindow.Bottom - info.srWindow.Top + 1;
}

PortHandle OpenCliPort(Win32SerialLink& link, const std::string& name) {
  return link.SerialOpen(name + kLoaderLineSettings, 0, kQueueSize, kQueueSize);
}

std::vector<PortListing> ListCliPorts() {
  std::vector<PortListing> ports;
  for (int n = kFirstComNumber; n <= kLastComName; ++n) {
    PortListing port;
    port.name = "com" + std::to_string(n);
    // The name table tells that the port is there and which kernel device it leads to
    // ("\Device\Serial0"); only an open would tell whether another program holds it, and an
    // open reaches the driver, which raises DTR and RTS (see ARCHITECTURE). Nothing is opened.
    std::array<wchar_t, 512> target{};
    const std::wstring upper = L"COM" + std::to_wstring(n);
    if (QueryDosDeviceW(upper.c_str(), target.data(), static_cast<DWORD>(target.size())) != 0) {
      port.label = PortFriendlyName(port.name);
      if (port.label.empty()) port.label = Utf8(target.data());
      port.device = "COM" + std::to_string(n);  // Windows keeps a port's number with its device
      port.state = PortListing::State::kPresent;
      const PortDetails details = PortDetailsOf(port.name);
      port.place = details.place;
      port.vendor_id = details.vendor_id;
      port.product_id = details.product_id;
      port.serial = details.serial;
    } else if (n > kLastComNumber) {
      continue;  // beyond com9 only the ports that are there
    }
    ports.push_back(port);
  }
  return ports;
}

}  // namespace trelvin2
