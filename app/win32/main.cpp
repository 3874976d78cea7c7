// trelvin2-rs232.exe: sets the serial parameters of a Trelvin 2 through its boot loader.
// It takes no arguments and keeps no files.
#include <windows.h>

#include "app/desktop_state.h"
#include "app/program_run.h"
#include "clock/win32/system_clock.h"
#include "serial/win32/win32_port_watch.h"
#include "serial/win32/win32_serial_link.h"
#include "ui/win32/win32_toolkit.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  trelvin2::Win32Toolkit toolkit(instance);
  trelvin2::Win32SerialLink link;
  trelvin2::SystemClock clock;
  // Its notice comes to the toolkit's windows as WM_DEVICECHANGE.
  trelvin2::Win32PortWatch port_watch;
  trelvin2::DesktopState program(toolkit, link, clock);
  program.port_watch = &port_watch;
  return trelvin2::RunProgram(program);
}
