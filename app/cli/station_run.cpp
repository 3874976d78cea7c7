#include "app/cli/station_run.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/cli/cli_options.h"
#include "app/cli/cli_panel.h"
#include "app/cli/exit_status.h"
#include "app/cli/port_run.h"
#include "app/cli/station_output.h"
#include "app/cli/station_pulse.h"
#include "app/cli/station_report.h"
#include "serial/traced_link.h"
#include "text/outside_text.h"

namespace trelvin2 {
namespace {

StationPulse::Ms SteadyNow() {
  return std::chrono::duration_cast<StationPulse::Ms>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// A port's console requests, each wait told to the station's pulse: the port's thread is alive
// while it waits within its limit and comes back.
class PulsedEvents : public ConsoleEvents {
 public:
  PulsedEvents(ConsoleEvents& inner, StationPulse& pulse, std::size_t port)
      : inner_(inner), pulse_(pulse), port_(port) {}

  Request Wait(int limit_ms) override {
    pulse_.Waits(port_, SteadyNow(), StationPulse::Ms(limit_ms));
    const Request request = inner_.Wait(limit_ms);
    pulse_.Works(port_, SteadyNow());
    return request;
  }

 private:
  ConsoleEvents& inner_;
  StationPulse& pulse_;
  std::size_t port_;
};

// A port whose opening, refusal and description are asked one port at a time: they read shared
// tables of the system (groups, /proc, lock files). One at a time also staggers the ports by an
// open's turn (about a fifth of a millisecond; the walk through /proc is one for the station):
// opened at once, all ports whose units were reset together reach their security code in the
// same instant, and on a small machine the threads then wake late for the code's 2-ms gap.
//
// With a pulse, the port's waits are told to it; the wait for an adapter has no limit.
class OneAtATime : public CliPort {
 public:
  OneAtATime(CliPort& inner, std::mutex& mutex, StationPulse* pulse, std::size_t port)
      : inner_(inner), mutex_(mutex), pulse_(pulse), port_(port) {
    if (pulse_ != nullptr) events_ = std::make_unique<PulsedEvents>(inner_.Events(), *pulse_, port);
  }

  SerialLink& Link() override { return inner_.Link(); }
  Clock& PortClock() override { return inner_.PortClock(); }
  ConsoleEvents& Events() override { return events_ ? *events_ : inner_.Events(); }
  std::string Device() override {
    std::lock_guard lock(mutex_);
    return inner_.Device();
  }
  PortHandle Open() override {
    std::lock_guard lock(mutex_);
    return inner_.Open();
  }
  std::string RefusalReason() override {
    std::lock_guard lock(mutex_);
    return inner_.RefusalReason();
  }
  std::string Describe() override {
    std::lock_guard lock(mutex_);
    return inner_.Describe();
  }
  std::string Notice() override { return inner_.Notice(); }  // the port's own link only
  std::string Place() override {
    std::lock_guard lock(mutex_);
    return inner_.Place();
  }
  // Waits without the lock: the other ports open theirs meanwhile. What the waits read is the
  // port's own (its link, its watch) or the system's folders, which change under any lock.
  AdapterWait AwaitAdapter(std::string& why) override {
    if (pulse_ != nullptr) pulse_->Waits(port_, SteadyNow(), StationPulse::Ms(-1));
    if (awaits_adapter) awaits_adapter(true);
    const AdapterWait wait = inner_.AwaitAdapter(why);
    if (awaits_adapter) awaits_adapter(false);
    if (pulse_ != nullptr) pulse_->Works(port_, SteadyNow());
    return wait;
  }
  bool RefusalMayPass() override { return inner_.RefusalMayPass(); }
  // Told when the port begins and ends a wait for an adapter at its place.
  std::function<void(bool)> awaits_adapter;
  void AwaitPortChange(int limit_ms) override {
    if (pulse_ != nullptr) pulse_->Waits(port_, SteadyNow(), StationPulse::Ms(limit_ms));
    inner_.AwaitPortChange(limit_ms);
    if (pulse_ != nullptr) pulse_->Works(port_, SteadyNow());
  }

 private:
  CliPort& inner_;
  std::mutex& mutex_;
  StationPulse* pulse_;
  std::size_t port_;
  std::unique_ptr<PulsedEvents> events_;
};

// The station's line for the service manager: units done and failed per socket, updated as
// units end, with the sockets that wait for an adapter at their place and those whose batch has
// ended while others go on. "links-1: 3 Einheiten, 1 fehlgeschlagen; links-2: 2 Einheiten, 0
// fehlgeschlagen, wartet auf Adapter; links-3: 0 Einheiten, 0 fehlgeschlagen, beendet
// (Exit-Status 3)".
class StationStatus {
 public:
  StationStatus(const std::vector<std::string>& names, StationReport& report)
      : names_(names), sockets_(names.size()), report_(report) {}

  void UnitEnded(std::size_t port, bool ok) {
    std::lock_guard lock(mutex_);
    ++sockets_[port].done;
    if (!ok) ++sockets_[port].failed;
    report_.Status(Text());
  }
  void AwaitsAdapter(std::size_t port, bool awaits) {
    std::lock_guard lock(mutex_);
    sockets_[port].awaits_adapter = awaits;
    report_.Status(Text());
  }
  void Ended(std::size_t port, int status) {
    std::lock_guard lock(mutex_);
    sockets_[port].ended_status = status;
    report_.Status(Text());
  }
  std::string Text() const {
    std::string text;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const Socket& socket = sockets_[i];
      if (!text.empty()) text += "; ";
      if (names_.size() > 1) text += ShowOutsideText(names_[i]) + ": ";
      text += std::to_string(socket.done) + (socket.done == 1 ? " Einheit, " : " Einheiten, ") +
              std::to_string(socket.failed) + " fehlgeschlagen";
      if (socket.ended_status) {
        text += ", beendet (Exit-Status " + std::to_string(*socket.ended_status) + ")";
      } else if (socket.awaits_adapter) {
        text += ", wartet auf Adapter";
      }
    }
    return text;
  }

 private:
  struct Socket {
    int done = 0;
    int failed = 0;
    bool awaits_adapter = false;
    std::optional<int> ended_status;
  };
  std::mutex mutex_;
  std::vector<std::string> names_;
  std::vector<Socket> sockets_;
  StationReport& report_;
};

// Tells the service manager that the station is alive, at the interval it wants, as long as the
// pulse says every port is; stops when the station's ports have ended.
class Watchdog {
 public:
  Watchdog(StationReport& report, StationPulse& pulse)
      : thread_([this, &report, &pulse](std::stop_token stop) {
          const auto every = report.AliveEvery();
          std::unique_lock lock(mutex_);
          for (;;) {
            cv_.wait_for(lock, stop, every, [] { return false; });
            if (stop.stop_requested()) return;
            if (pulse.Alive(SteadyNow())) report.Alive();
          }
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any cv_;
  std::jthread thread_;  // last: it uses the others
};

// What one port of the station owns for the run's length.
struct StationPort {
  std::string name;
  std::unique_ptr<CliPort> port;
  std::unique_ptr<OneAtATime> one_at_a_time;
  std::unique_ptr<std::ostream> trace_file;  // its own file, or its lines in the shared target
  std::string trace_path;
  std::unique_ptr<TracedLink> trace;
  std::unique_ptr<LineStream> human;  // plain lines under the port's name
  std::unique_ptr<LineStream> err;
  std::unique_ptr<LineStream> json;
  std::unique_ptr<PortConsole> console;
  std::unique_ptr<PortRunSetup> setup;
  PortRunResult result;
};

// A trace target that is no plain file (/dev/null, a FIFO): every port's lines go there, each
// under its port's name, whole lines at a time.
class SharedTrace {
 public:
  explicit SharedTrace(std::unique_ptr<std::ostream> target) : target_(std::move(target)) {}

  bool Line(const std::string& prefix, std::string_view line) {
    std::lock_guard lock(mutex_);
    *target_ << prefix << line << '\n';
    return static_cast<bool>(*target_);
  }
  bool Flush() {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(target_->flush());
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<std::ostream> target_;
};

std::string UnitsText(int count) {
  return std::to_string(count) + (count == 1 ? " Einheit" : " Einheiten");
}

// For a station: the port with the most failed units, the first named on a tie; "" when none
// failed. "Meiste Fehler: com2 (2 von 5 Einheiten)".
std::string MostFailuresLine(const std::vector<StationPort>& ports) {
  const StationPort* most = nullptr;
  for (const StationPort& port : ports) {
    const int failed = port.result.tally.failed;
    if (failed > 0 && (most == nullptr || failed > most->result.tally.failed)) most = &port;
  }
  if (most == nullptr) return {};
  return "Meiste Fehler: " + ShowOutsideText(most->name) + " (" +
         std::to_string(most->result.tally.failed) + " von " + UnitsText(most->result.tally.units) +
         ")";
}

void SayTraceRefused(CliPlatform& platform, const std::string& path, const std::string& why) {
  platform.err << "trelvin2-cli: --trace " << ShowOutsideText(path)
               << ": die Datei kann nicht angelegt werden"
               << (why.empty() ? std::string() : " (" + ShowOutsideText(why) + ")") << '\n'
               << std::flush;
}

// Two names that reach one device: a usage error naming both, before anything is sent. Whichever
// opened first would win, and the other's refusal would name the station itself.
bool NamesReachDistinctDevices(const std::vector<StationPort>& ports, CliPlatform& platform) {
  std::map<std::string, const StationPort*> seen;
  for (const StationPort& port : ports) {
    const std::string device = port.port->Device();
    if (device.empty()) continue;
    const auto [found, inserted] = seen.emplace(device, &port);
    if (inserted) continue;
    const std::string node = port.port->Describe();
    platform.err << "trelvin2-cli: --port: " << ShowOutsideText(found->second->name) << " und "
                 << ShowOutsideText(port.name) << " sind dasselbe Gerät"
                 << (node.empty() ? std::string() : " (" + ShowOutsideText(node) + ")") << '\n'
                 << kUsageHint << '\n'
                 << std::flush;
    return false;
  }
  return true;
}

// Every trace made before any port opens: a file that cannot be made, or two ports whose
// generated names meet, is a usage error, and nothing has been sent then.
bool MakeTraces(const CliOptions& options, CliPlatform& platform, std::vector<StationPort>& ports,
                std::unique_ptr<SharedTrace>& shared) {
  if (options.trace_path.empty()) return true;
  std::string why;
  if (ports.size() > 1 && platform.trace_target_shared(options.trace_path)) {
    auto target = platform.open_trace(options.trace_path, why);
    if (!target) {
      SayTraceRefused(platform, options.trace_path, why);
      return false;
    }
    shared = std::make_unique<SharedTrace>(std::move(target));
    for (StationPort& port : ports) {
      port.trace_path = options.trace_path;
      const std::string prefix = ShowOutsideText(port.name) + ": ";
      SharedTrace& into = *shared;
      port.trace_file = std::make_unique<LineStream>(
          [&into, prefix](std::string_view line) { return into.Line(prefix, line); },
          [&into] { return into.Flush(); });
    }
    return true;
  }
  std::map<std::string, const StationPort*> taken;
  for (StationPort& port : ports) {
    port.trace_path = ports.size() == 1
                          ? options.trace_path
                          : PortTracePath(options.trace_path, port.name, platform.path_separators);
    const auto [found, inserted] = taken.emplace(port.trace_path, &port);
    if (!inserted) {
      platform.err << "trelvin2-cli: --trace " << ShowOutsideText(port.trace_path)
                   << ": die Aufzeichnungen von " << ShowOutsideText(found->second->name) << " und "
                   << ShowOutsideText(port.name) << " bekämen denselben Namen\n"
                   << std::flush;
      return false;
    }
  }
  for (StationPort& port : ports) {
    port.trace_file = platform.open_trace(port.trace_path, why);
    if (!port.trace_file) {
      SayTraceRefused(platform, port.trace_path, why);
      return false;
    }
  }
  return true;
}

// The first port named with a failure gives the status; a lost record only when no port has
// another failure.
const StationPort* DecidingPort(const std::vector<StationPort>& ports) {
  const StationPort* deciding = nullptr;
  for (const StationPort& port : ports) {
    const int status = port.result.status;
    if (status == kExitSuccess) continue;
    if (deciding == nullptr ||
        (deciding->result.status == kExitRecordLost && status != kExitRecordLost)) {
      deciding = &port;
    }
    if (status != kExitRecordLost) break;
  }
  return deciding;
}

}  // namespace

std::string PortTracePath(const std::string& trace_path, const std::string& port,
                          std::string_view separators) {
  std::string tag = port.rfind("/dev/", 0) == 0 ? port.substr(5) : port;
  for (char& c : tag) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  const std::size_t name_at = trace_path.find_last_of(separators) + 1;  // npos + 1 == 0
  const std::size_t dot = trace_path.find_last_of('.');
  if (dot == std::string::npos || dot <= name_at) return trace_path + "-" + tag;
  return trace_path.substr(0, dot) + "-" + tag + trace_path.substr(dot);
}

int RunStation(const CliOptions& options, CliPlatform& platform) {
  const std::size_t count = options.ports.size();
  std::vector<StationPort> ports(count);
  for (std::size_t i = 0; i < count; ++i) {
    ports[i].name = options.ports[i];
    ports[i].port = platform.port_for(options.targets[i]);
  }
  if (count > 1 && !NamesReachDistinctDevices(ports, platform)) return kExitUsage;
  std::unique_ptr<SharedTrace> shared_trace;
  if (!MakeTraces(options, platform, ports, shared_trace)) return kExitUsage;

  std::ostream& human = options.json ? platform.err : platform.out;
  const bool human_terminal = options.json ? platform.err_is_terminal : platform.out_is_terminal;
  // A lone port on a terminal keeps its own bar; a station keeps a board there.
  const bool board = count > 1 && human_terminal;
  StationOutput output(options.ports, {human, platform.err, platform.out}, board,
                       options.json && platform.out_is_terminal, platform.terminal_columns,
                       platform.terminal_rows);
  std::once_flag batch_once;
  std::mutex open_mutex;
  StationReport* report = platform.report;
  std::unique_ptr<StationPulse> pulse;
  std::unique_ptr<StationStatus> status;
  if (report != nullptr) {
    status = std::make_unique<StationStatus>(options.ports, *report);
    // A port is given as long again as the service manager's interval after its last sign of
    // life: the work between two waits is far shorter, and a stalled machine is no hang.
    if (report->AliveEvery().count() > 0) {
      pulse = std::make_unique<StationPulse>(count, report->AliveEvery(), SteadyNow());
    }
  }

  for (std::size_t i = 0; i < count; ++i) {
    StationPort& port = ports[i];
    port.one_at_a_time = std::make_unique<OneAtATime>(*port.port, open_mutex, pulse.get(), i);
    CliPort& access = *port.one_at_a_time;
    SerialLink* link = &access.Link();
    if (port.trace_file) {
      port.trace = std::make_unique<TracedLink>(*link, access.PortClock(), *port.trace_file);
      link = port.trace.get();
    }
    port.human = std::make_unique<LineStream>(
        [&output, i](std::string_view line) { return output.HumanLine(i, line); });
    port.err = std::make_unique<LineStream>(
        [&output, i](std::string_view line) { return output.ErrLine(i, line); });
    port.json = std::make_unique<LineStream>(
        [&output](std::string_view line) { return output.JsonLine(line); });
    // In a service's journal each unit has its record; a line per percentage of every
    // socket's 30-s wait would bury them (64 sockets: some 200 lines a second).
    const bool progress_lines = report == nullptr || !report->TakesRecords();
    if (count == 1) {
      port.console = std::make_unique<CliPanel>(access.Events(), human, platform.err,
                                                human_terminal, progress_lines);
    } else if (board) {
      port.console = std::make_unique<BoardPanel>(output, i, access.Events());
    } else {
      port.console = std::make_unique<CliPanel>(access.Events(), *port.human, *port.err, false,
                                                progress_lines);
    }
    port.setup = std::make_unique<PortRunSetup>(port.name, access, *link, *port.console, *port.json,
                                                *port.err);
    PortRunSetup& setup = *port.setup;
    setup.batch_started = [&platform, &batch_once] {
      std::call_once(batch_once, [&platform] { platform.batch_started(); });
    };
    setup.interrupted_status = platform.interrupted_status;
    setup.now = platform.now;
    setup.trace = port.trace.get();
    setup.trace_file = port.trace_file.get();
    setup.trace_path = port.trace_path;
    setup.summary_json = count > 1 || options.repeat;
    setup.report = report;
    setup.prefix = output.Prefix(i);
    if (status) {
      setup.unit_ended = [&status = *status, i](bool ok) { status.UnitEnded(i, ok); };
      port.one_at_a_time->awaits_adapter = [&status = *status, i](bool awaits) {
        status.AwaitsAdapter(i, awaits);
      };
    }
  }

  output.Begin();
  if (report != nullptr) report->Ready(status->Text());
  {
    std::unique_ptr<Watchdog> watchdog;
    if (pulse) watchdog = std::make_unique<Watchdog>(*report, *pulse);
    if (count == 1) {
      ports[0].result = RunPort(options, *ports[0].setup);
    } else {
      std::vector<std::jthread> threads;
      threads.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        threads.emplace_back([&options, &output, &port = ports[i], &pulse, &status, i] {
          port.result = RunPort(options, *port.setup);
          if (pulse) pulse->Ended(i);
          if (status) status->Ended(i, port.result.status);
          output.PortEnded(i, port.result.opened);
        });
      }
    }
  }  // every port's run has ended
  if (report != nullptr) report->Stopping();

  bool interrupted = false;
  for (std::size_t i = 0; i < count; ++i) {
    // A lone port's refusal and lone unit have been told in its own lines.
    const PortRunResult& result = ports[i].result;
    // In a service's log the summary is its record's message.
    const bool logged = report != nullptr && report->TakesRecords();
    if ((count > 1 || (options.repeat && result.opened)) && !logged) {
      output.FinalLine(SummaryLine(output.Prefix(i), result));
    }
    interrupted = interrupted || result.interrupted;
  }
  if (count > 1) {
    const std::string most = MostFailuresLine(ports);
    if (!most.empty()) output.FinalLine(most);
  }
  if (interrupted) {
    output.FinalLine("Abgebrochen.");
    return platform.interrupted_status();
  }
  const StationPort* deciding = DecidingPort(ports);
  if (deciding == nullptr) return kExitSuccess;
  if (count > 1) {
    output.FinalErrLine("trelvin2-cli: Exit-Status " + std::to_string(deciding->result.status) +
                        " von " + ShowOutsideText(deciding->name) +
                        ", dem ersten genannten Port mit einem Fehler");
  }
  return deciding->result.status;
}

}  // namespace trelvin2
