// One port's run: its unit, or its batch with --repeat, on the port's own link, panel and image
// cursor. Every port of a station runs so on a thread of its own, unaware of the others; a lone
// port is a station of one.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "app/cli/cli_main.h"
#include "app/cli/cli_options.h"
#include "app/cli/port_console.h"
#include "app/cli/station_report.h"
#include "app/cli/unit_report.h"
#include "serial/serial_link.h"
#include "serial/traced_link.h"

namespace trelvin2 {

// What the station gives one port's run: the port itself and where its lines go. Shared with
// other ports' runs are the port's clock and console requests (the platform makes them safe to
// share), and the station's output behind the console and streams and the hooks (the station
// makes those safe: whole lines under one mutex, batch_started once).
struct PortRunSetup {
  PortRunSetup(std::string name_in, CliPort& port_in, SerialLink& link_in, PortConsole& console_in,
               std::ostream& json_out_in, std::ostream& err_in)
      : name(std::move(name_in)),
        port(port_in),
        link(link_in),
        console(console_in),
        json_out(json_out_in),
        err(err_in) {}

  std::string name;  // as the operator named it
  CliPort& port;
  SerialLink& link;        // the port's link, or its trace's with --trace
  PortConsole& console;    // status texts, progress and the run's own lines
  std::ostream& json_out;  // the --json objects
  std::ostream& err;       // records that could not be written
  std::function<void()> batch_started = [] {};
  std::function<int()> interrupted_status = [] { return 130; };
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
  TracedLink* trace = nullptr;         // the trace around the link, with --trace
  std::ostream* trace_file = nullptr;  // the stream it writes
  std::string trace_path;
  // Whether the run ends with its summary's JSON line (with --json): a station's ports and a
  // batch's port have a summary, a lone unit has not.
  bool summary_json = false;
  // The service manager's log, when a service runs the station: every record goes there too.
  StationReport* report = nullptr;
  // The socket's name before its lines in the log ("links-1: "; "" for a lone port).
  std::string prefix;
  // A unit has ended (ok: it succeeded): for the station's status line.
  std::function<void(bool ok)> unit_ended = [](bool) {};
};

// How one port's run ended.
struct PortRunResult {
  bool opened = false;
  int status = 0;            // the exit status a lone run of this port returns
  SocketTally tally;         // its units, failures, lost adapters and smallest margin
  bool interrupted = false;  // a close request ended it
  bool record_lost = false;
  // Why the batch ended with its port after it had run (the new adapter's port refused, the
  // place unwatchable); "" otherwise. Its failed units alone would not explain the status.
  std::string ended_by;
};

// "links-1: Einheiten: 3, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit); Adapter 1×
// verloren; kleinste Reserve 47 ms (Sicherheits-Code, Einheit 2)"; prefix "" for a lone port. A
// batch that ended with its port says so and its status ("; Serie beendet: ... (Exit-Status 3)").
std::string SummaryLine(const std::string& prefix, const PortRunResult& result);

// Opens the port, runs its unit or batch and closes the port at once when they have ended, so
// that it is free for others while the station's other ports go on.
PortRunResult RunPort(const CliOptions& options, PortRunSetup& setup);

}  // namespace trelvin2
