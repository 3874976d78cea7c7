// A COM port that comes and goes under Wine, as a driver makes one on Windows: the port's name is
// defined (or its definition removed) in the system's name table, then what Windows sends every
// top-level window when a COM port comes or goes is sent to trelvin2-cli.exe's hidden window.
// Wine maps its ports to Linux nodes, keeps them while it runs and broadcasts no device change of
// its own. Sent, not posted: the notice carries a pointer, and the system refuses to post it.
//   send_port_notice.exe add COM5 \Device\Serial4   the name comes, leading to that device
//   send_port_notice.exe remove COM5                 the name goes
//   send_port_notice.exe notice                      a notice alone, with nothing changed
// Waits for the window (the watch makes it before it lists), and fails when none comes.
// dbt.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <cstdio>
#include <string>

#include "app/cli/win32/port_notice_window.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: send_port_notice.exe add COMn DEVICE | remove COMn | notice\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string action = argv[1];
  WPARAM kind = DBT_DEVICEARRIVAL;
  if (action == "add" && argc == 4) {
    if (!DefineDosDeviceA(DDD_RAW_TARGET_PATH, argv[2], argv[3])) {
      std::fprintf(stderr, "send_port_notice: DefineDosDevice failed (%lu)\n", GetLastError());
      return 1;
    }
  } else if (action == "remove" && argc == 3) {
    kind = DBT_DEVICEREMOVECOMPLETE;
    if (!DefineDosDeviceA(DDD_REMOVE_DEFINITION, argv[2], nullptr)) {
      std::fprintf(stderr, "send_port_notice: DefineDosDevice failed (%lu)\n", GetLastError());
      return 1;
    }
  } else if (action != "notice" || argc != 2) {
    return Usage();
  }
  HWND window = nullptr;
  // Only a hang reaches this bound: the watch's window is there before its listing.
  for (int tries = 0; window == nullptr && tries < 600; ++tries) {
    window = FindWindowW(trelvin2::PortNoticeWindow::kClassName, nullptr);
    if (window == nullptr) Sleep(50);
  }
  if (window == nullptr) {
    std::fprintf(stderr, "send_port_notice: no trelvin2-cli watch window\n");
    return 1;
  }
  DEV_BROADCAST_PORT_W port{};
  port.dbcp_size = sizeof port;
  port.dbcp_devicetype = DBT_DEVTYP_PORT;
  port.dbcp_name[0] = L'C';
  SendMessageW(window, WM_DEVICECHANGE, kind, reinterpret_cast<LPARAM>(&port));
  return 0;
}
