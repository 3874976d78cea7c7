// One port's run: its unit, or its batch with --repeat, on the port's own link, panel and image
// cursor. A lone port is the whole program; in a run on several ports each runs on a thread of
// its own, unaware of the others.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "app/cli/cli_options.h"
#include "app/cli/console_events.h"
#include "app/cli/port_console.h"
#include "clock/clock.h"
#include "serial/serial_link.h"
#include "serial/traced_link.h"

namespace trelvin2 {

// What one port's run works with. Nothing in it is shared with another port's run except the
// clock and the console's requests, which the platform makes safe to share between threads.
struct PortRunSetup {
  PortRunSetup(std::string port_in, SerialLink& link_in, Clock& clock_in, ConsoleEvents& events_in,
               PortConsole& console_in, std::ostream& json_out_in, std::ostream& err_in)
      : port(std::move(port_in)),
        link(link_in),
        clock(clock_in),
        events(events_in),
        console(console_in),
        json_out(json_out_in),
        err(err_in) {}

  std::string port;  // as the operator named it
  SerialLink& link;  // the port's link (its trace's, with --trace)
  Clock& clock;
  ConsoleEvents& events;
  PortConsole& console;    // status texts, progress and the run's own lines
  std::ostream& json_out;  // the --json objects
  std::ostream& err;       // records that could not be written
  // Opens the port at the loader's 19200 8N1 through link; 0 when it cannot be opened.
  std::function<PortHandle()> open;
  // After open yielded 0: why, "" when nothing more is known.
  std::function<std::string()> refusal_reason = [] { return std::string(); };
  // What the port's name stands for ("/dev/ttyUSB0"), "" when nothing more is to tell.
  std::function<std::string()> describe = [] { return std::string(); };
  std::function<void()> batch_started = [] {};
  std::function<int()> interrupted_status = [] { return 130; };
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
  TracedLink* trace = nullptr;         // the trace around link, with --trace
  std::ostream* trace_file = nullptr;  // the file it writes
  std::string trace_path;
  // A lone port ends with the batch's count and "Abgebrochen." itself; a port of several leaves
  // that to the summary of all ports.
  bool own_summary = true;
};

// How one port's run ended.
struct PortRunResult {
  bool opened = false;
  int status = 0;  // the exit status a lone run of this port returns
  int done = 0;
  int failed = 0;
  std::map<int, int> failed_by_status;  // exit status -> units that ended so
  bool interrupted = false;             // a close request ended it
  bool record_lost = false;
};

// Opens the port, runs its unit or batch and closes nothing: the port is released with its link.
PortRunResult RunPort(const CliOptions& options, PortRunSetup& setup);

}  // namespace trelvin2
