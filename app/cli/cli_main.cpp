#include "app/cli/cli_main.h"

#include <memory>
#include <optional>

#include "app/cli/cli_options.h"
#include "app/cli/cli_panel.h"
#include "app/cli/exit_status.h"
#include "app/cli/unit_report.h"
#include "loader/device_profiles.h"
#include "loader/update_sequence.h"
#include "serial/traced_link.h"
#include "version.h"

namespace trelvin2 {
namespace {

constexpr const char* kUsageHint = "trelvin2-cli --help zeigt alle Optionen.";
// Between two units of a batch the line stays quiet as long as the desktop tool shows its success
// message before it ends: the finished unit's firmware has started and must not be called, and an
// operator needs at least that long to take it off and plug in the next.
constexpr int kBetweenUnitsMs = 3000;

// How a batch stands, kept as counts only, so a batch of any length runs in constant memory.
struct BatchCounts {
  int done = 0;
  int failed = 0;
  std::optional<int> first_failure_status;
  bool record_lost = false;  // a unit's JSON line or trace could not be written
};

double SecondsBetween(std::uint32_t earlier, std::uint32_t later) {
  return static_cast<double>(TickDiff(later, earlier)) / 1000.0;
}

class CliRun {
 public:
  CliRun(const CliOptions& options, CliPlatform& platform, SerialLink& link,
         std::ostream* trace_file)
      : options_(options),
        trace_file_(trace_file),
        platform_(platform),
        human_(options.json ? platform.err : platform.out),
        panel_(platform.events, human_, platform.err,
               options.json ? platform.err_is_terminal : platform.out_is_terminal),
        port_{link, 0, platform.clock},
        profile_(BuildDeviceProfileTable()[kTrelvin2ProfileIndex]) {}

  int Run(TracedLink* trace);

 private:
  // Runs updates until one reaches a device or the operator ends the batch; nullopt when the
  // operator ended it first.
  std::optional<UnitResult> NextUnit(int number, TracedLink* trace);
  void Report(const UnitResult& result, BatchCounts& counts);
  bool BatchComplete(const BatchCounts& counts) const {
    return options_.repeat_count > 0 && counts.done >= options_.repeat_count;
  }

  // The status of an outcome as the process returns it.
  int StatusOf(UpdateOutcome outcome) const {
    return outcome == UpdateOutcome::kInterrupted ? platform_.interrupted_status()
                                                  : ExitStatusOf(outcome);
  }
  // Whether this unit's records reached their files; says on standard error which did not.
  bool RecordsWritten(int number);

  const CliOptions& options_;
  std::ostream* trace_file_;
  CliPlatform& platform_;
  std::ostream& human_;
  CliPanel panel_;
  OpenPort port_;
  const DeviceProfile profile_;
  ImageCursor image_cursor_;
};

std::optional<UnitResult> CliRun::NextUnit(int number, TracedLink* trace) {
  for (;;) {
    if (options_.repeat) {
      panel_.PrintLine("Einheit " + std::to_string(number) +
                       ": Trelvin 2 anschließen und zurücksetzen (Strg-C beendet)");
    }
    if (trace != nullptr) trace->Note("Einheit " + std::to_string(number));
    // The success line stays on the terminal, and a single unit's run ends with it; between
    // the units of a batch the run keeps the line quiet itself.
    const UpdateRecord update =
        UpdateSequence(port_, profile_, image_cursor_, options_.settings, panel_);
    panel_.FinishBar();

    // In a batch, a wait in which no device answered, or that the operator ended, is no unit:
    // nothing was written to any device.
    if (options_.repeat && update.outcome == UpdateOutcome::kInterrupted) return std::nullopt;
    if (options_.repeat && update.outcome == UpdateOutcome::kNoLoader &&
        platform_.events.Wait(0) == ConsoleEvents::Request::kNone) {
      panel_.PrintLine("Keine Einheit innerhalb von 30 s, es wird weiter gewartet.");
      continue;
    }

    UnitResult result;
    result.unit = number;
    result.outcome = update.outcome;
    result.exit_status = StatusOf(update.outcome);
    result.port = options_.port;
    result.rate_text = options_.rate_text;
    result.framing_text = options_.framing_text;
    if (update.outcome == UpdateOutcome::kSucceeded) {
      result.reset_to_start_s = SecondsBetween(update.prompt_tick, update.start_byte_tick);
    }
    result.finished = platform_.now();
    return result;
  }
}

bool CliRun::RecordsWritten(int number) {
  bool written = true;
  if (options_.json && !platform_.out) {
    platform_.err << "trelvin2-cli: --json: das Ergebnis von Einheit " << number
                  << " konnte nicht auf die Standardausgabe geschrieben werden\n";
    written = false;
  }
  if (trace_file_ != nullptr && !trace_file_->flush()) {
    platform_.err << "trelvin2-cli: --trace " << options_.trace_path
                  << ": die Aufzeichnung von Einheit " << number
                  << " konnte nicht geschrieben werden\n";
    written = false;
  }
  platform_.err << std::flush;
  return written;
}

void CliRun::Report(const UnitResult& result, BatchCounts& counts) {
  // A lost port has been said by the update itself ("Die Verbindung zum COM-Port ist verloren").
  panel_.PrintLine(UnitLine(result));
  if (options_.json) platform_.out << UnitJson(result) << '\n' << std::flush;
  ++counts.done;
  if (result.outcome != UpdateOutcome::kSucceeded) {
    ++counts.failed;
    if (!counts.first_failure_status) counts.first_failure_status = result.exit_status;
  }
  if (!RecordsWritten(result.unit)) counts.record_lost = true;
}

int CliRun::Run(TracedLink* trace) {
  std::string where = options_.port;
  const std::string device = platform_.describe_port(options_.port);
  if (!device.empty() && device != options_.port) where += " (" + device + ")";
  panel_.PrintLine("Port " + where + ", künftige Einstellung " + options_.rate_text + " Baud " +
                   options_.framing_text);

  port_.handle = platform_.open_port(options_.port);
  if (trace != nullptr) trace->Note((port_.handle != 0 ? "open " : "open failed ") + where);
  if (port_.handle == 0) {
    panel_.PrintLine("COM-Port konnte nicht geöffnet werden: " + where);
    const std::string reason = platform_.refusal_reason(options_.port);
    if (!reason.empty()) panel_.PrintLine(reason);
    if (options_.json) platform_.err << std::flush;
    return kExitPortNotOpened;
  }

  BatchCounts counts;
  bool interrupted = false;
  if (options_.repeat) platform_.batch_started();
  for (int number = 1;; ++number) {
    const std::optional<UnitResult> result = NextUnit(number, trace);
    if (result) Report(*result, counts);
    const ConsoleEvents::Request request = platform_.events.Wait(0);
    interrupted = request == ConsoleEvents::Request::kInterrupt ||
                  (result && result->outcome == UpdateOutcome::kInterrupted);
    // A batch whose records cannot be written ends: its units would go unrecorded. So does one
    // whose port went away: no unit can come through it any more.
    const bool port_lost = result && result->outcome == UpdateOutcome::kPortLost;
    if (!options_.repeat || !result || request != ConsoleEvents::Request::kNone ||
        BatchComplete(counts) || counts.record_lost || port_lost) {
      break;
    }
    // Ctrl-C or Ctrl-D in the quiet time ends the batch at once.
    if (platform_.events.Wait(kBetweenUnitsMs) != ConsoleEvents::Request::kNone) {
      interrupted = platform_.events.Wait(0) == ConsoleEvents::Request::kInterrupt;
      break;
    }
  }

  if (options_.repeat) {
    panel_.PrintLine("Einheiten: " + std::to_string(counts.done) +
                     ", davon fehlgeschlagen: " + std::to_string(counts.failed));
  }
  if (interrupted) {
    panel_.PrintLine("Abgebrochen.");
    return platform_.interrupted_status();
  }
  if (counts.first_failure_status) return *counts.first_failure_status;
  return counts.record_lost ? kExitRecordLost : kExitSuccess;
}

}  // namespace

int CliMain(const std::vector<std::string>& args, CliPlatform& platform) {
  const ParsedOptions parsed = ParseCliOptions(args, platform.port_name_ok);
  if (!parsed.options) {
    platform.err << "trelvin2-cli: " << parsed.error << '\n' << kUsageHint << '\n' << std::flush;
    return kExitUsage;
  }
  const CliOptions& options = *parsed.options;
  if (options.help) {
    platform.out << CliHelp() << std::flush;
    return kExitSuccess;
  }
  if (options.version) {
    platform.out << "trelvin2-cli " TRELVIN2_VERSION "\n" << std::flush;
    return kExitSuccess;
  }
  if (options.list_ports) {
    PrintPortListing(platform.list_ports(), platform.out);
    platform.out << std::flush;
    return kExitSuccess;
  }

  std::unique_ptr<std::ostream> trace_file;
  std::unique_ptr<TracedLink> traced;
  if (!options.trace_path.empty()) {
    std::string why;
    trace_file = platform.open_trace(options.trace_path, why);
    if (!trace_file) {
      platform.err << "trelvin2-cli: --trace " << options.trace_path
                   << ": die Datei kann nicht angelegt werden"
                   << (why.empty() ? std::string() : " (" + why + ")") << '\n'
                   << std::flush;
      return kExitUsage;
    }
    traced = std::make_unique<TracedLink>(platform.link, platform.clock, *trace_file);
  }
  CliRun run(options, platform, traced ? *traced : platform.link, trace_file.get());
  return run.Run(traced.get());
}

}  // namespace trelvin2
