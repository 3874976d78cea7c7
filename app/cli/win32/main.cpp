// trelvin2-cli.exe: the desktop tool's update from a console window, for scripts and production
// lines. A console program: Ctrl-C and Ctrl-Break are a close request.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/cli_main.h"
#include "app/cli/win32/cli_port.h"
#include "app/cli/win32/console_ctrl_events.h"
#include "app/cli/win32/port_access.h"
#include "app/cli/win32/port_notice_window.h"
#include "clock/win32/system_clock.h"
#include "serial/win32/win32_serial_link.h"
#include "text/win32/wide_text.h"

// wmain (linked with -municode): the arguments as the system holds them, in UTF-16. A narrow
// main would get them in the ANSI code page, where "Jürgen" is no UTF-8 and a name outside that
// code page is lost. Converted to UTF-8 here, once; every path among them goes back to UTF-16 for
// the W functions that open it.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(trelvin2::Utf8(argv[i]));
  // The texts are UTF-8; the console shows them so only with its code page set.
  SetConsoleOutputCP(CP_UTF8);

  trelvin2::SystemClock clock;
  trelvin2::ConsoleCtrlEvents events;

  trelvin2::CliPlatform platform(std::cout, std::cerr);
  // A console shows the board only where it obeys cursor moves; elsewhere plain lines.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  platform.out_is_terminal = _isatty(_fileno(stdout)) != 0 && trelvin2::EnableVirtualTerminal(out);
  platform.err_is_terminal = _isatty(_fileno(stderr)) != 0 && trelvin2::EnableVirtualTerminal(err);
  platform.terminal_columns = [out, err] {
    const int columns = trelvin2::ConsoleColumns(out);
    return columns > 0 ? columns : trelvin2::ConsoleColumns(err);
  };
  platform.terminal_rows = [out, err] {
    const int rows = trelvin2::ConsoleRows(out);
    return rows > 0 ? rows : trelvin2::ConsoleRows(err);
  };
  platform.port_name_ok = trelvin2::CliPortNameOk;
  platform.list_ports = trelvin2::ListCliPorts;
  std::unique_ptr<trelvin2::PortNoticeWindow> port_notices;
  platform.start_port_watch = [&](std::string& why) -> std::function<trelvin2::WatchWake()> {
    port_notices = std::make_unique<trelvin2::PortNoticeWindow>();
    if (!port_notices->Created()) {
      why = "Windows gibt kein Fenster für die Meldungen der Geräte (Fehler " +
            std::to_string(GetLastError()) + ")";
      return {};
    }
    // Windows keeps a COM number with its device: the listing after a notice is all there is.
    return [&] {
      return port_notices->WaitForChange(events.RequestEvent())
                 ? trelvin2::WatchWake::kChange
                 : trelvin2::WatchWake::kCloseRequest;
    };
  };
  platform.open_trace = [](const std::string& path, std::string&) -> std::unique_ptr<std::ostream> {
    // A filesystem path is UTF-16 here: the file is opened through _wfopen, by its real name.
    auto file = std::make_unique<std::ofstream>(std::filesystem::path(trelvin2::Utf16(path)));
    if (!*file) return nullptr;
    return file;
  };
  // NUL takes every port's trace as it takes one: nothing is made beside it.
  platform.trace_target_shared = [](const std::string& path) {
    return path.size() == 3 && (path[0] | 0x20) == 'n' && (path[1] | 0x20) == 'u' &&
           (path[2] | 0x20) == 'l';
  };
  platform.path_separators = "\\/";
  // Each port its own link; the clock and the console's event object are shared.
  platform.port_for = [&](const std::string& name) -> std::unique_ptr<trelvin2::CliPort> {
    return std::make_unique<trelvin2::Win32CliPort>(name, clock, events);
  };
  return trelvin2::CliMain(args, platform);
}
