// One named port on POSIX: a PosixSerialLink of its own (a link's table of open ports and its last
// refusal belong to one thread), the program's clock and its signal events, which are safe to
// share. A socket that follows its place in a batch has a port watch of its own, on its thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/cli/cli_main.h"
#include "app/cli/posix/port_access.h"
#include "app/cli/posix/signal_events.h"
#include "app/cli/posix/wait_fallback.h"
#include "serial/posix/posix_port_watch.h"
#include "serial/posix/posix_serial_link.h"

namespace trelvin2 {

class PosixCliPort : public CliPort {
 public:
  // The station has resolved its names to distinct devices before any opens, so a lock file this
  // process holds for another of its ports is no refusal. A lone port has none open when it
  // opens: it keeps every refusal. Whose terminal a line is comes from sessions, shared by the
  // station's ports, which open together.
  PosixCliPort(std::string name, const std::string& device_dir, const std::string& lock_dir,
               const std::string& sysfs_dir, Clock& clock, SignalEvents& events,
               TerminalSessions& sessions)
      : name_(std::move(name)),
        link_(device_dir, lock_dir, sysfs_dir),
        clock_(clock),
        events_(events) {
    link_.PassOwnStationLocks();
    link_.ShareTerminalSessions(sessions);
  }

  SerialLink& Link() override { return link_; }
  Clock& PortClock() override { return clock_; }
  ConsoleEvents& Events() override { return events_; }
  std::string Device() override {
    return Identity().Found() ? Identity().device.Key() : std::string();
  }
  PortHandle Open() override { return OpenCliPort(link_, Identity()); }
  std::string RefusalReason() override { return CliRefusalReason(link_); }
  // The node; for a name that reaches none, what it stood for (a place with no adapter).
  std::string Describe() override { return Identity().Found() ? Identity().node : name_; }
  std::string Notice() override {
    const auto fallback = link_.TakeWaitFallback();
    return fallback ? WaitFallbackNotice(*fallback) : std::string();
  }
  std::string Place() override;
  AdapterWait AwaitAdapter(std::string& why) override;
  bool RefusalMayPass() override;
  void AwaitPortChange(int limit_ms) override;

 private:
  // The name is resolved once, at its first use: the station's check that its names reach
  // distinct devices and the open then speak of one device, and the open refuses a node that has
  // become another device since. Only an adapter that comes back at the place resolves it anew.
  // Makes the socket's watch if it has none; false, with why, where the system gives none.
  bool StartWatch(std::string& why);

  const PortIdentity& Identity() {
    if (!identity_) identity_ = link_.Resolve(name_);
    return *identity_;
  }

  std::string name_;
  std::optional<PortIdentity> identity_;
  std::string place_;  // the place as first resolved, kept while adapters come and go
  PosixSerialLink link_;
  Clock& clock_;
  SignalEvents& events_;
  // Made at the first lost adapter or refused open of a batch, and kept: one inotify instance
  // per following socket, used by its own thread only.
  std::unique_ptr<PosixPortWatch> watch_;
};

}  // namespace trelvin2
