// One named port on Windows: a Win32SerialLink of its own (a link's table of open ports belongs to
// one thread), the program's clock (the performance counter and a reference-counted timer period)
// and the console's event object, which are safe to share.
#pragma once

#include <string>

#include "app/cli/cli_main.h"
#include "app/cli/win32/port_access.h"
#include "serial/win32/win32_serial_link.h"

namespace trelvin2 {

class Win32CliPort : public CliPort {
 public:
  Win32CliPort(std::string name, Clock& clock, ConsoleEvents& events)
      : name_(std::move(name)), clock_(clock), events_(events) {}

  SerialLink& Link() override { return link_; }
  Clock& PortClock() override { return clock_; }
  ConsoleEvents& Events() override { return events_; }
  std::string Device() override { return CliPortDevice(name_); }
  PortHandle Open() override { return OpenCliPort(link_, name_); }
  std::string Describe() override { return link_.DescribePort(name_); }

 private:
  std::string name_;
  Win32SerialLink link_;
  Clock& clock_;
  ConsoleEvents& events_;
};

}  // namespace trelvin2
