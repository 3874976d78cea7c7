// One named port on Windows: a Win32SerialLink of its own (a link's table of open ports belongs to
// one thread), the program's clock (the performance counter and a reference-counted timer period)
// and the console's event object, which are safe to share.
#pragma once

#include <string>

#include "app/cli/cli_main.h"
#include "app/cli/win32/port_access.h"
#include "serial/place_name.h"
#include "serial/win32/port_names.h"
#include "serial/win32/win32_serial_link.h"

namespace trelvin2 {

class Win32CliPort : public CliPort {
 public:
  // A place is resolved to the COM name of the port that sits there now, once; a place with no
  // port reaches no device and is refused at the open.
  Win32CliPort(std::string name, Clock& clock, ConsoleEvents& events)
      : name_(std::move(name)), clock_(clock), events_(events) {
    if (LooksLikePlace(name_)) {
      place_ = name_;
      name_ = ComNameAtPlace(place_);
    }
  }

  SerialLink& Link() override { return link_; }
  Clock& PortClock() override { return clock_; }
  ConsoleEvents& Events() override { return events_; }
  std::string Device() override { return name_.empty() ? std::string() : CliPortDevice(name_); }
  PortHandle Open() override { return name_.empty() ? PortHandle{0} : OpenCliPort(link_, name_); }
  std::string RefusalReason() override {
    return name_.empty() ? "am Platz " + place_ + " steckt kein serieller Adapter" : std::string();
  }
  std::string Describe() override { return name_.empty() ? place_ : link_.DescribePort(name_); }

 private:
  std::string name_;   // the COM name; "" for a place with no port
  std::string place_;  // the place it was named by, if it was
  Win32SerialLink link_;
  Clock& clock_;
  ConsoleEvents& events_;
};

}  // namespace trelvin2
