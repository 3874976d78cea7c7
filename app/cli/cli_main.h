// trelvin2-cli's run: the desktop tool's update, unchanged, on a panel over the terminal, for one
// unit or a batch; its outcome as the exit status.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/console_events.h"
#include "app/cli/port_listing.h"
#include "clock/clock.h"
#include "serial/serial_link.h"

namespace trelvin2 {

// One port's share of the platform in a run on several ports, each on a thread of its own. The
// seat's link is its own (a link keeps its ports and its last refusal, and is used by one thread
// only); its clock and console requests may be shared with the other seats, so the platform's
// must be safe to use from several threads at once.
class PortSeat {
 public:
  virtual ~PortSeat() = default;
  virtual SerialLink& Link() = 0;
  virtual Clock& SeatClock() = 0;
  virtual ConsoleEvents& Events() = 0;
  // Opens the seat's port exclusively at the loader's 19200 8N1, as open_port does; 0 when it
  // cannot be opened.
  virtual PortHandle Open() = 0;
  // As refusal_reason and describe_port do for a lone port.
  virtual std::string RefusalReason() { return {}; }
  virtual std::string Describe() { return {}; }
};

// What the run needs from the platform: the serial link, the clock, the console's requests, the
// streams, and how ports are named, opened and listed here.
struct CliPlatform {
  CliPlatform(SerialLink& link_in, Clock& clock_in, ConsoleEvents& events_in, std::ostream& out_in,
              std::ostream& err_in)
      : link(link_in), clock(clock_in), events(events_in), out(out_in), err(err_in) {}

  SerialLink& link;
  Clock& clock;
  ConsoleEvents& events;
  std::ostream& out;
  std::ostream& err;
  bool out_is_terminal = false;
  bool err_is_terminal = false;
  // Whether --port may name a port so (com1 to com9, a device path).
  std::function<bool(std::string_view)> port_name_ok;
  // Opens the named port exclusively at the loader's 19200 8N1; 0 when it cannot be opened.
  std::function<PortHandle(const std::string& name)> open_port;
  // What the name stands for ("/dev/ttyUSB0"), "" when nothing more is to tell.
  std::function<std::string(const std::string& name)> describe_port;
  std::function<std::vector<PortListing>()> list_ports;
  // --list-ports --watch: starts watching the ports (from then on a name keeps its device while
  // it is there) and returns the wait for a change: true when ports came or went, false on a
  // close request. Without it, --watch is refused.
  std::function<std::function<bool()>()> start_port_watch;
  // A batch begins: from now on the end of the operator's input ends it (Ctrl-D).
  std::function<void()> batch_started = [] {};
  // After open_port yielded 0: why, in a sentence for the operator ("/dev/pts/3 ist das Terminal
  // einer Sitzung von Prozess 812"); "" when nothing more is known.
  std::function<std::string(const std::string& name)> refusal_reason = [](const std::string&) {
    return std::string();
  };
  // Opens the --trace file for writing, without waiting for anything (a FIFO nobody reads);
  // nullptr, with the reason in why, when it cannot be made.
  std::function<std::unique_ptr<std::ostream>(const std::string& path, std::string& why)>
      open_trace;
  // The status the process returns when a close request ended the run: 130, or on POSIX 128 +
  // the number of the signal that came (143 after SIGTERM, 129 after SIGHUP).
  std::function<int()> interrupted_status = [] { return 130; };
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
  // A seat for each port of a run on several ports (--port com1,com2). Called on the main
  // thread, before the ports' threads start. now, interrupted_status and batch_started are
  // then called from the ports' threads (batch_started once). Without it, several ports are a
  // usage error.
  std::function<std::unique_ptr<PortSeat>(const std::string& name)> seat_for;
};

// args without the program's name. Returns the exit status (exit_status.h).
int CliMain(const std::vector<std::string>& args, CliPlatform& platform);

// The --help text.
std::string CliHelp();

}  // namespace trelvin2
