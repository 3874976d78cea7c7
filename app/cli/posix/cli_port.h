// One named port on POSIX: a PosixSerialLink of its own (a link's table of open ports and its last
// refusal belong to one thread), the program's clock and its signal events, which are safe to
// share.
#pragma once

#include <string>

#include "app/cli/cli_main.h"
#include "app/cli/posix/port_access.h"
#include "app/cli/posix/wait_fallback.h"
#include "serial/posix/posix_serial_link.h"

namespace trelvin2 {

class PosixCliPort : public CliPort {
 public:
  // The station has resolved its names to distinct devices before any opens, so a lock file this
  // process holds for another of its ports is no refusal. A lone port has none open when it
  // opens: it keeps every refusal.
  PosixCliPort(std::string name, const std::string& lock_dir, Clock& clock, ConsoleEvents& events)
      : name_(std::move(name)), link_("/dev", lock_dir), clock_(clock), events_(events) {
    link_.PassOwnStationLocks();
  }

  SerialLink& Link() override { return link_; }
  Clock& PortClock() override { return clock_; }
  ConsoleEvents& Events() override { return events_; }
  std::string Device() override { return CliPortDevice(link_, name_); }
  PortHandle Open() override { return OpenCliPort(link_, name_); }
  std::string RefusalReason() override { return CliRefusalReason(link_); }
  std::string Describe() override { return DescribeCliPort(link_, name_); }
  std::string Notice() override {
    const auto fallback = link_.TakeWaitFallback();
    return fallback ? WaitFallbackNotice(*fallback) : std::string();
  }

 private:
  std::string name_;
  PosixSerialLink link_;
  Clock& clock_;
  ConsoleEvents& events_;
};

}  // namespace trelvin2
