/*
 * Runs one update (or batch) per named port, each on its own thread, then prints one summary line
 * per port and picks a single exit status. RunGang first creates every trace file, then builds a
 * PortPlace for each port. A PortPlace holds the port's seat, an optional TracedLink around the
 * seat's link, LineStreams that pass whole lines into one shared GangOutput, a panel and a
 * PortRunSetup. The setup's open, refusal_reason and describe calls all share one mutex, and the
 * platform's batch_started runs only once for the whole run. The results are read only after every
 * thread has joined.
 */
#include "app/cli/gang_run.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/cli/cli_panel.h"
#include "app/cli/exit_status.h"
#include "app/cli/gang_output.h"
#include "app/cli/port_run.h"
#include "serial/traced_link.h"

namespace trelvin2 {
namespace {

// What one port of the run owns for the run's length.
struct PortPlace {
  std::unique_ptr<PortSeat> seat;
  std::unique_ptr<std::ostream> trace_file;
  std::string trace_path;
  // Members are destroyed in reverse order, so setup and the streams go first, and trace goes
  // before the trace_file it writes to.
  std::unique_ptr<TracedLink> trace;
  std::unique_ptr<LineStream> human;  // plain lines under the port's name
  std::unique_ptr<LineStream> err;
  std::unique_ptr<LineStream> json;
  std::unique_ptr<PortConsole> console;
  std::unique_ptr<PortRunSetup> setup;
  // Written only by this port's thread and read only after that thread has joined.
  PortRunResult result;
};

// "1 Einheit", but "0 Einheiten" and "2 Einheiten".
std::string UnitsText(int count) {
  return std::to_string(count) + (count == 1 ? " Einheit" : " Einheiten");
}

// "com2: Einheiten: 3, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit)".
std::string SummaryLine(const std::string& port, const PortRunResult& result) {
  if (!result.opened) {
    return port + ": COM-Port konnte nicht geöffnet werden (Exit-Status " +
           std::to_string(result.status) + ")";
  }
  std::string line = port + ": Einheiten: " + std::to_string(result.done) +
                     ", davon fehlgeschlagen: " + std::to_string(result.failed);
  // Status groups appear in the container's own order, joined by ", ": {5:2, 7:1} gives
  // "(Exit-Status 5 bei 2 Einheiten, 7 bei 1 Einheit)".
  if (!result.failed_by_status.empty()) {
    line += " (Exit-Status ";
    bool first = true;
    for (const auto& [status, units] : result.failed_by_status) {
      if (!first) line += ", ";
      line += std::to_string(status) + " bei " + UnitsText(units);
      first = false;
    }
    line += ")";
  }
  if (result.record_lost) line += "; Aufzeichnung verloren";
  if (result.interrupted) line += "; abgebrochen";
  return line;
}

}  // namespace

std::string GangTracePath(const std::string& trace_path, const std::string& port) {
  // "/dev/ttyUSB0" becomes "ttyUSB0". Any other character outside [A-Za-z0-9._-] becomes '_', so
  // "/dev/serial/by-id/x" becomes "serial_by-id_x".
  std::string tag = port.rfind("/dev/", 0) == 0 ? port.substr(5) : port;
  for (char& c : tag) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  const std::size_t name_at = trace_path.find_last_of('/') + 1;  // npos + 1 == 0
  const std::size_t dot = trace_path.find_last_of('.');
  // A dot inside a directory name, or a leading dot as in "/x/.trace", does not count as an
  // extension. For example, "/x/.trace" with com2 gives "/x/.trace-com2", while "run.trace" gives
  // "run-com2.trace" (dot at 3).
  if (dot == std::string::npos || dot <= name_at) return trace_path + "-" + tag;
  return trace_path.substr(0, dot) + "-" + tag + trace_path.substr(dot);
}

int RunGang(const CliOptions& options, CliPlatform& platform) {
  const std::size_t count = options.ports.size();
  std::vector<PortPlace> places(count);

  // Every trace file before any port opens: a file that cannot be made is a usage error, and
  // nothing has been sent then.
  if (!options.trace_path.empty()) {
    // This returns before any seat exists, so no port has been opened yet.
    for (std::size_t i = 0; i < count; ++i) {
      PortPlace& place = places[i];
      place.trace_path = GangTracePath(options.trace_path, options.ports[i]);
      std::string why;
      place.trace_file = platform.open_trace(place.trace_path, why);
      if (!place.trace_file) {
        platform.err << "trelvin2-cli: --trace " << place.trace_path
                     << ": die Datei kann nicht angelegt werden"
                     << (why.empty() ? std::string() : " (" + why + ")") << '\n'
                     << std::flush;
        return kExitUsage;
      }
    }
  }

  // With --json, standard output carries the objects, so the operator's lines and the board's
  // terminal check move to standard error.
  std::ostream& human = options.json ? platform.err : platform.out;
  const bool board = options.json ? platform.err_is_terminal : platform.out_is_terminal;
  GangOutput output(options.ports, human, platform.err, platform.out, board);
  // Opening a port reads shared tables of the system (groups, /proc, lock files): one at a time.
  std::mutex open_mutex;
  std::once_flag batch_once;

  for (std::size_t i = 0; i < count; ++i) {
    PortPlace& place = places[i];
    place.seat = platform.seat_for(options.ports[i]);
    SerialLink* link = &place.seat->Link();
    if (place.trace_file) {
      place.trace = std::make_unique<TracedLink>(*link, place.seat->SeatClock(), *place.trace_file);
      link = place.trace.get();
    }
    // The sinks hold output by reference. That is fine because output outlives the threads, which
    // all join before this function goes on.
    place.human = std::make_unique<LineStream>(
        [&output, i](std::string_view line) { return output.HumanLine(i, line); });
    place.err = std::make_unique<LineStream>(
        [&output, i](std::string_view line) { return output.ErrLine(i, line); });
    place.json = std::make_unique<LineStream>(
        [&output](std::string_view line) { return output.JsonLine(line); });
    // Only a terminal gets rows kept in place; otherwise CliPanel writes plain lines through the
    // port's own LineStreams.
    if (board) {
      place.console = std::make_unique<BoardPanel>(output, i, place.seat->Events());
    } else {
      place.console =
          std::make_unique<CliPanel>(place.seat->Events(), *place.human, *place.err, false);
    }
    place.setup = std::make_unique<PortRunSetup>(options.ports[i], *link, place.seat->SeatClock(),
                                                 place.seat->Events(), *place.console, *place.json,
                                                 *place.err);
    PortRunSetup& setup = *place.setup;
    PortSeat& seat = *place.seat;
    // These captures point into places, which is never resized after it is built, so &seat stays
    // valid for the whole run.
    setup.open = [&seat, &open_mutex] {
      std::lock_guard lock(open_mutex);
      return seat.Open();
    };
    setup.refusal_reason = [&seat, &open_mutex] {
      std::lock_guard lock(open_mutex);
      return seat.RefusalReason();
    };
    setup.describe = [&seat, &open_mutex] {
      std::lock_guard lock(open_mutex);
      return seat.Describe();
    };
    // However many ports start a batch, platform.batch_started runs only for the first one.
    setup.batch_started = [&platform, &batch_once] {
      std::call_once(batch_once, [&platform] { platform.batch_started(); });
    };
    setup.interrupted_status = platform.interrupted_status;
    setup.now = platform.now;
    setup.trace = place.trace.get();
    setup.trace_file = place.trace_file.get();
    setup.trace_path = place.trace_path;
    setup.own_summary = false;
  }

  // The board is drawn before any thread writes, so every port's lines from then on go above it.
  output.Begin();
  {
    // A jthread joins when it is destroyed, so leaving this block waits for every port's run to
    // end.
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (PortPlace& place : places) {
      threads.emplace_back([&options, &place] { place.result = RunPort(options, *place.setup); });
    }
  }  // every port's run has ended

  bool interrupted = false;
  // Every port gets its summary line, even when a run was interrupted.
  for (std::size_t i = 0; i < count; ++i) {
    output.FinalLine(SummaryLine(options.ports[i], places[i].result));
    interrupted = interrupted || places[i].result.interrupted;
  }
  if (interrupted) {
    output.FinalLine("Abgebrochen.");
    return platform.interrupted_status();
  }
  // The first port named with a failure gives the status; a lost record only when no port has
  // another failure.
  const PortPlace* deciding = nullptr;
  // Go in the order the ports were named. A record-lost port (9) is taken only until a port with
  // another failure turns up, which then replaces it and stops the loop. For example, [0, 9, 7, 5]
  // gives 7, and [9, 9] gives 9.
  for (const PortPlace& place : places) {
    const int status = place.result.status;
    if (status == kExitSuccess) continue;
    if (deciding == nullptr ||
        (deciding->result.status == kExitRecordLost && status != kExitRecordLost)) {
      deciding = &place;
    }
    if (status != kExitRecordLost) break;
  }
  if (deciding == nullptr) return kExitSuccess;
  output.FinalErrLine("trelvin2-cli: Exit-Status " + std::to_string(deciding->result.status) +
                      " von " + deciding->setup->port +
                      ", dem ersten genannten Port mit einem Fehler");
  return deciding->result.status;
}

}  // namespace trelvin2
