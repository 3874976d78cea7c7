#include "app/cli/port_run.h"

#include <optional>
#include <utility>

#include "app/cli/exit_status.h"
#include "app/cli/station_output.h"
#include "app/cli/unit_report.h"
#include "loader/device_profiles.h"
#include "loader/update_sequence.h"
#include "text/outside_text.h"

namespace trelvin2 {
namespace {

// Between two units of a batch the line stays quiet as long as the desktop tool shows its success
// message before it ends: the finished unit's firmware has started and must not be called, and an
// operator needs at least that long to take it off and plug in the next.
constexpr int kBetweenUnitsMs = 3000;

// A node that has just appeared belongs to root until udev has given it its group, a moment
// later (tens of milliseconds, some hundreds on a loaded machine), and a program that probes every
// new port (ModemManager) holds it about as long. Two seconds cover both with room and still tell
// the operator soon of a refusal that stays.
constexpr int kAppearedOpenMs = 2000;

std::string UnitsText(int count) {
  return std::to_string(count) + (count == 1 ? " Einheit" : " Einheiten");
}

double SecondsBetween(std::uint32_t earlier, std::uint32_t later) {
  return static_cast<double>(TickDiff(later, earlier)) / 1000.0;
}

// The update's panel as the port's run passes it on: each error is held back until the next call;
// when that call is the lost port's own text, the held error goes unsaid and the lost port is told
// in its place, once (the desktop's status line shows only the last). Each error told goes into the
// trace too, and the last one is the unit's reason in its JSON line.
class ToldErrors : public PortConsole {
 public:
  ToldErrors(PortConsole& inner, const OpenPort& port, TracedLink* trace)
      : inner_(inner), port_(port), trace_(trace) {}

  void PrintLine(std::string_view text) override {
    TellHeld();
    inner_.PrintLine(text);
  }
  void FinishBar() override {
    TellHeld();
    inner_.FinishBar();
  }
  void ShowStatus(std::string_view text) override {
    TellHeld();
    inner_.ShowStatus(text);
  }
  void ReportError(std::string_view text) override {
    // A step's error is told once the next call shows it was not the port going away: the
    // update says the lost port right after the step's own failure, where a link (Windows under
    // Wine) may see the hang-up only a moment after the step did.
    if (!held_ || !port_.link.PortLost(port_.handle)) TellHeld();
    held_ = text;
  }
  // A step that fails still sets the bar; that says nothing of why it failed.
  void ShowProgress(int value) override { inner_.ShowProgress(value); }
  void ShowNoLoader(std::string_view title, std::string_view text) override {
    TellHeld();
    last_error_ = text;
    if (trace_ != nullptr) trace_->Note(text);
    inner_.ShowNoLoader(title, text);
  }
  bool CloseRequestedWithin(int limit_ms) override {
    TellHeld();
    return inner_.CloseRequestedWithin(limit_ms);
  }

  // The error held back goes unsaid: the run tells what happened in its own words.
  void DropHeld() { held_.reset(); }

  // The last error told since the last call; "" when none.
  std::string TakeLastError() {
    TellHeld();
    return std::exchange(last_error_, std::string());
  }

 private:
  void TellHeld() {
    if (!held_) return;
    last_error_ = *held_;
    if (trace_ != nullptr) trace_->Note(*held_);
    inner_.ReportError(*held_);
    held_.reset();
  }

  PortConsole& inner_;
  const OpenPort& port_;
  TracedLink* trace_;
  std::optional<std::string> held_;
  std::string last_error_;
};

class PortRun {
 public:
  PortRun(const CliOptions& options, PortRunSetup& setup)
      : options_(options),
        setup_(setup),
        port_{setup.link, 0, setup.port.PortClock()},
        profile_(BuildDeviceProfileTable()[kTrelvin2ProfileIndex]),
        console_(setup.console, port_, setup.trace) {}

  PortRunResult Run();

 private:
  // The port's name for the operator, with the node it stands for where that differs.
  std::string Where() const;
  // A line in the trace, with --trace.
  void Trace(std::string_view text);
  // Opens the port and tells what the platform has to say of it; on a refusal says why and
  // returns false.
  bool OpenThePort(const std::string& where);
  // The refusal, its reason, the port's status and, with --json, its line.
  void ReportRefusal(const std::string& refusal);
  // Whether a lost adapter lets the batch wait for the next one at its place.
  bool Follows() const { return options_.repeat && !place_.empty(); }
  // Whether the batch starts at a place where no adapter is yet, and waits for one there: units
  // that bring their own cable come one by one, and a station started at boot may be quicker
  // than the system's finding of its adapters.
  bool AwaitsFirstAdapter() const {
    return options_.repeat && setup_.port.Device().empty() && !setup_.port.Place().empty();
  }
  enum class Followed { kBack, kEnded, kRefused };
  // The adapter went: tells so, closes the port, waits for an adapter at the place and opens it
  // (kBack); kEnded when a console request came first or nothing can wake the wait, kRefused when
  // the new adapter's port could not be opened.
  Followed FollowPlace();
  // The batch's place has no adapter yet: tells so, waits for one and opens it, as FollowPlace.
  Followed AwaitFirstAdapter();
  // The batch's place has its adapter: opens its port as one that has just appeared.
  Followed OpenAtPlace();
  // Waits for an adapter at the place and opens it; first says whether no adapter has been at
  // the place in this batch yet.
  Followed AwaitAdapterAtPlace(bool first);
  // Opens the port of an adapter that has just appeared, retrying a refusal that may pass for
  // kAppearedOpenMs; kEnded on a console request.
  Followed OpenAppeared();
  // One line for the operator and the trace, and with --json one object.
  void TellAdapter(std::string_view result, const std::string& line, const std::string& device);
  // Runs the unit, or the batch's units, until the batch ends; whether a close request (Ctrl-C, a
  // signal) ended it.
  bool RunUnits();
  // Whether the batch ends after this unit (nullopt: the operator ended it before one came).
  bool BatchEnds(const std::optional<UnitResult>& result, ConsoleEvents::Request request) const;
  void ClosePort();
  // The port's status once its batch has ended, and its JSON line when it had no unit.
  void Conclude(bool interrupted);
  // Runs updates until one reaches a device or the operator ends the batch; nullopt when the
  // operator ended it first.
  std::optional<UnitResult> NextUnit(int number);
  void Report(const UnitResult& result);
  // With --json, the port's line when no unit of it will have one: it could not be opened, or a
  // close request came before its first unit began.
  void ReportNoUnit(std::string_view result, std::string_view reason);
  // With --json and a summary, the port's last line: its counts.
  void ReportSummary();
  // Whether the records go to a log of their own, so that their lines are not printed as well.
  bool Logged() const { return setup_.report != nullptr && setup_.report->TakesRecords(); }
  // The socket's place: the one its batch keeps to, or, before the port opened, where its name
  // stands.
  std::string PlaceOrAsked() const { return place_.empty() ? setup_.port.Place() : place_; }
  bool BatchComplete() const {
    return options_.repeat_count > 0 && result_.tally.units >= options_.repeat_count;
  }
  // The status of an outcome as the process returns it.
  int StatusOf(UpdateOutcome outcome) const {
    return outcome == UpdateOutcome::kInterrupted ? setup_.interrupted_status()
                                                  : ExitStatusOf(outcome);
  }
  // Whether this unit's records reached their files; says on the error stream which did not.
  bool RecordsWritten(int number);

  const CliOptions& options_;
  PortRunSetup& setup_;
  OpenPort port_;
  const DeviceProfile profile_;
  ToldErrors console_;
  ImageCursor image_cursor_;
  // Counts only, so a batch of any length runs in constant memory.
  PortRunResult result_;
  std::optional<int> first_failure_status_;
  std::string place_;  // the place the batch keeps to; "" for none
  // The batch ended with its port: a new adapter's port that could not be opened, or no watch
  // to wait for one; its status is set.
  bool ended_with_port_ = false;
};

std::optional<UnitResult> PortRun::NextUnit(int number) {
  PortConsole& console = console_;
  for (;;) {
    if (options_.repeat) {
      console.PrintLine("Einheit " + std::to_string(number) +
                        ": Trelvin 2 anschließen und zurücksetzen (Strg-C beendet)");
    }
    if (setup_.trace != nullptr) setup_.trace->Note("Einheit " + std::to_string(number));
    console_.TakeLastError();
    // The success line stays on the terminal, and a single unit's run ends with it; between
    // the units of a batch the run keeps the line quiet itself.
    const UpdateRecord update =
        UpdateSequence(port_, profile_, image_cursor_, options_.settings, console);
    // An adapter pulled before any device answered took no unit with it: nothing was written.
    // Where the batch follows its place it says so in its own line, in place of the update's,
    // and waits for the next adapter there.
    const bool lost_before_unit =
        Follows() && update.outcome == UpdateOutcome::kPortLost && !update.answers.connect;
    if (lost_before_unit) console_.DropHeld();
    console.FinishBar();
    if (lost_before_unit) {
      ++result_.tally.lost;
      if (FollowPlace() != Followed::kBack) return std::nullopt;
      continue;
    }

    // In a batch, a wait in which no device answered, or that the operator ended, is no unit:
    // nothing was written to any device.
    if (options_.repeat && update.outcome == UpdateOutcome::kInterrupted) return std::nullopt;
    if (options_.repeat && update.outcome == UpdateOutcome::kNoLoader &&
        setup_.port.Events().Wait(0) == ConsoleEvents::Request::kNone) {
      console.PrintLine("Keine Einheit innerhalb von 30 s, es wird weiter gewartet.");
      continue;
    }

    UnitResult result;
    result.unit = number;
    result.outcome = update.outcome;
    result.exit_status = StatusOf(update.outcome);
    result.port = setup_.name;
    result.rate_text = options_.rate_text;
    result.framing_text = options_.framing_text;
    result.answers = update.answers;
    if (update.outcome == UpdateOutcome::kSucceeded) {
      result.reset_to_start_s = SecondsBetween(update.prompt_tick, update.start_byte_tick);
    } else {
      result.reason = console_.TakeLastError();
    }
    result.finished = setup_.now();
    return result;
  }
}

bool PortRun::RecordsWritten(int number) {
  bool written = true;
  if (options_.json && !setup_.json_out) {
    setup_.err << "trelvin2-cli: --json: das Ergebnis von Einheit " << number
               << " konnte nicht auf die Standardausgabe geschrieben werden\n";
    written = false;
  }
  if (setup_.trace_file != nullptr && !setup_.trace_file->flush()) {
    setup_.err << "trelvin2-cli: --trace " << ShowOutsideText(setup_.trace_path)
               << ": die Aufzeichnung von Einheit " << number
               << " konnte nicht geschrieben werden\n";
    written = false;
  }
  setup_.err << std::flush;
  return written;
}

void PortRun::Report(const UnitResult& result) {
  // A lost port has been said by the update itself ("Die Verbindung zum COM-Port ist verloren").
  if (!Logged()) console_.PrintLine(UnitLine(result));
  if (setup_.trace != nullptr) setup_.trace->Note(UnitLine(result));
  if (options_.json) setup_.json_out << UnitJson(result) << '\n' << std::flush;
  if (setup_.report != nullptr) {
    setup_.report->Keep(UnitRecord(result, place_, setup_.prefix, UnitJson(result)));
  }
  result_.tally.Add(result);
  setup_.unit_ended(result.outcome == UpdateOutcome::kSucceeded);
  if (result.outcome != UpdateOutcome::kSucceeded && !first_failure_status_) {
    first_failure_status_ = result.exit_status;
  }
  if (!RecordsWritten(result.unit)) result_.record_lost = true;
}

void PortRun::ReportSummary() {
  if (!setup_.summary_json) return;
  const std::string json = SummaryJson(setup_.name, result_.status, result_.tally, setup_.now());
  if (setup_.report != nullptr) {
    setup_.report->Keep(SummaryRecord(setup_.name, place_, result_.status, result_.tally,
                                      SummaryLine(setup_.prefix, result_), json));
  }
  if (!options_.json) return;
  setup_.json_out << json << '\n' << std::flush;
  if (!setup_.json_out) {
    setup_.err << "trelvin2-cli: --json: die Zusammenfassung von " << ShowOutsideText(setup_.name)
               << " konnte nicht auf die Standardausgabe geschrieben werden\n"
               << std::flush;
    result_.record_lost = true;
    if (result_.status == kExitSuccess) result_.status = kExitRecordLost;
  }
}

void PortRun::ReportNoUnit(std::string_view result, std::string_view reason) {
  const std::string json = PortJson(result, result_.status, setup_.name, reason, setup_.now());
  if (setup_.report != nullptr) {
    setup_.report->Keep(NoUnitRecord(result, result_.status, setup_.name, PlaceOrAsked(), reason,
                                     setup_.prefix, json));
  }
  if (!options_.json) return;
  setup_.json_out << json << '\n' << std::flush;
  if (!setup_.json_out) {
    setup_.err << "trelvin2-cli: --json: das Ergebnis von " << ShowOutsideText(setup_.name)
               << " konnte nicht auf die Standardausgabe geschrieben werden\n"
               << std::flush;
    result_.record_lost = true;
  }
}

std::string PortRun::Where() const {
  std::string where = ShowOutsideText(setup_.name);
  const std::string device = setup_.port.Describe();
  if (!device.empty() && device != setup_.name) where += " (" + ShowOutsideText(device) + ")";
  return where;
}

void PortRun::Trace(std::string_view text) {
  if (setup_.trace != nullptr) setup_.trace->Note(text);
}

bool PortRun::OpenThePort(const std::string& where) {
  port_.handle = setup_.port.Open();
  Trace((port_.handle != 0 ? "open " : "open failed ") + where);
  if (port_.handle == 0) {
    ReportRefusal("COM-Port konnte nicht geöffnet werden: " + where);
    return false;
  }
  result_.opened = true;
  const std::string notice = setup_.port.Notice();
  if (!notice.empty()) {
    console_.PrintLine(notice);
    Trace(notice);
  }
  return true;
}

void PortRun::ReportRefusal(const std::string& refusal) {
  PortConsole& console = console_;
  if (!Logged()) console.PrintLine(refusal);
  const std::string reason = ShowOutsideText(setup_.port.RefusalReason());
  if (!reason.empty()) {
    if (!Logged()) console.PrintLine(reason);
    Trace(reason);
  }
  result_.status = kExitPortNotOpened;
  ReportNoUnit("port-not-opened", reason.empty() ? refusal : refusal + ": " + reason);
}

bool PortRun::RunUnits() {
  if (options_.repeat) setup_.batch_started();
  ConsoleEvents& events = setup_.port.Events();
  for (int number = 1;; ++number) {
    const std::optional<UnitResult> result = NextUnit(number);
    if (result) Report(*result);
    if (result && result->outcome == UpdateOutcome::kPortLost && Follows() &&
        events.Wait(0) == ConsoleEvents::Request::kNone && !BatchComplete() &&
        !result_.record_lost) {
      // The next unit comes with the next adapter at the place: no quiet time for this one.
      const Followed followed = FollowPlace();
      if (followed == Followed::kBack) continue;
      return followed == Followed::kEnded && events.Wait(0) == ConsoleEvents::Request::kInterrupt;
    }
    if (!result && ended_with_port_) return false;
    const ConsoleEvents::Request request = events.Wait(0);
    if (BatchEnds(result, request)) {
      return request == ConsoleEvents::Request::kInterrupt ||
             (result && result->outcome == UpdateOutcome::kInterrupted);
    }
    // Ctrl-C or Ctrl-D in the quiet time ends the batch at once.
    if (events.Wait(kBetweenUnitsMs) != ConsoleEvents::Request::kNone) {
      return events.Wait(0) == ConsoleEvents::Request::kInterrupt;
    }
  }
}

bool PortRun::BatchEnds(const std::optional<UnitResult>& result,
                        ConsoleEvents::Request request) const {
  // A batch whose records cannot be written ends: its units would go unrecorded. So does one
  // whose port went away: no unit can come through it any more.
  return !options_.repeat || !result || request != ConsoleEvents::Request::kNone ||
         BatchComplete() || result_.record_lost || result->outcome == UpdateOutcome::kPortLost;
}

void PortRun::TellAdapter(std::string_view result, const std::string& line,
                          const std::string& device) {
  if (!Logged()) console_.PrintLine(line);
  Trace(line);
  const std::string json = AdapterJson(result, setup_.name, place_, device, setup_.now());
  if (setup_.report != nullptr) {
    setup_.report->Keep(
        AdapterRecord(result, setup_.name, place_, device, line, setup_.prefix, json));
  }
  if (!options_.json) return;
  setup_.json_out << json << '\n' << std::flush;
  if (!setup_.json_out) {
    setup_.err << "trelvin2-cli: --json: die Meldung zum Adapter von "
               << ShowOutsideText(setup_.name)
               << " konnte nicht auf die Standardausgabe geschrieben werden\n"
               << std::flush;
    result_.record_lost = true;
  }
}

PortRun::Followed PortRun::FollowPlace() {
  ClosePort();
  TellAdapter("adapter-lost",
              "Adapter am Platz " + ShowOutsideText(place_) +
                  " verloren; es wird auf einen Adapter am selben Platz gewartet (Strg-C beendet)",
              "");
  return AwaitAdapterAtPlace(false);
}

PortRun::Followed PortRun::OpenAtPlace() {
  place_ = setup_.port.Place();
  return OpenAppeared();
}

PortRun::Followed PortRun::AwaitFirstAdapter() {
  place_ = setup_.port.Place();
  TellAdapter("adapter-missing",
              "Am Platz " + ShowOutsideText(place_) +
                  " steckt noch kein Adapter; es wird auf einen gewartet (Strg-C beendet)",
              "");
  return AwaitAdapterAtPlace(true);
}

PortRun::Followed PortRun::AwaitAdapterAtPlace(bool first) {
  const std::string place = ShowOutsideText(place_);
  std::string why;
  switch (setup_.port.AwaitAdapter(why)) {
    case CliPort::AdapterWait::kBack:
      break;
    case CliPort::AdapterWait::kRequest:
      return Followed::kEnded;
    case CliPort::AdapterWait::kUnwatched:
      console_.PrintLine("Der Platz " + place + " lässt sich nicht überwachen" +
                         (why.empty() ? std::string() : ": " + ShowOutsideText(why)) +
                         "; die Serie endet");
      ended_with_port_ = true;
      // The batch ends as it would where no place is followed: one whose place never had an
      // adapter as a port that cannot be opened, a lost port's batch with the lost port.
      if (first) {
        ReportRefusal("COM-Port konnte nicht geöffnet werden: " + Where());
        first_failure_status_ = kExitPortNotOpened;
      } else if (!first_failure_status_) {
        first_failure_status_ = kExitPortLost;
      }
      result_.ended_by = "der Platz lässt sich nicht überwachen";
      return Followed::kEnded;
  }
  const std::string device = setup_.port.Describe();
  TellAdapter("adapter-back",
              (first ? "Adapter am Platz " : "Adapter wieder am Platz ") + place +
                  (device.empty() ? std::string() : ": " + ShowOutsideText(device)),
              device);
  return OpenAppeared();
}

PortRun::Followed PortRun::OpenAppeared() {
  Clock& clock = setup_.port.PortClock();
  ConsoleEvents& events = setup_.port.Events();
  const std::uint32_t start = clock.TickMs();
  const std::string where = Where();
  for (;;) {
    port_.handle = setup_.port.Open();
    if (port_.handle != 0) {
      result_.opened = true;
      Trace("open " + where);
      const std::string notice = setup_.port.Notice();
      if (!notice.empty()) {
        console_.PrintLine(notice);
        Trace(notice);
      }
      return Followed::kBack;
    }
    if (events.Wait(0) != ConsoleEvents::Request::kNone) return Followed::kEnded;
    const std::int64_t waited = TickDiff(clock.TickMs(), start);
    if (!setup_.port.RefusalMayPass() || waited >= kAppearedOpenMs) break;
    setup_.port.AwaitPortChange(static_cast<int>(kAppearedOpenMs - waited));
  }
  Trace("open failed " + where);
  ReportRefusal("COM-Port konnte nicht geöffnet werden: " + where + ", Adapter am Platz " +
                ShowOutsideText(place_) + " (" + std::to_string(kAppearedOpenMs / 1000) +
                " s lang versucht)");
  // A port that could not be opened ends the batch as it would have ended the run at its start.
  if (!first_failure_status_) first_failure_status_ = kExitPortNotOpened;
  ended_with_port_ = true;
  result_.ended_by = "der Port des Adapters am Platz konnte nicht geöffnet werden";
  return Followed::kRefused;
}

void PortRun::ClosePort() {
  if (port_.handle == 0) return;
  setup_.link.SerialClose(port_.handle);
  port_.handle = 0;
}

void PortRun::Conclude(bool interrupted) {
  result_.interrupted = interrupted;
  result_.status =
      interrupted ? setup_.interrupted_status() : first_failure_status_.value_or(kExitSuccess);
  // A batch ends before its first unit only on a close request or with its port (which has said
  // so); the port still has its line.
  if (result_.tally.units == 0 && !ended_with_port_) {
    if (interrupted) {
      ReportNoUnit("interrupted", "abgebrochen, bevor eine Einheit begann");
    } else {
      ReportNoUnit("input-ended", "Eingabe beendet (Strg-D), bevor eine Einheit begann");
    }
  }
  if (result_.status == kExitSuccess && result_.record_lost) result_.status = kExitRecordLost;
}

PortRunResult PortRun::Run() {
  const std::string where = Where();
  console_.PrintLine("Port " + where + ", künftige Einstellung " + options_.rate_text + " Baud " +
                     options_.framing_text);
  if (options_.repeat && !setup_.port.Place().empty()) {
    // A batch at a place begins as it goes on after a new adapter: the adapter may not be there
    // yet, and one that is may have appeared a moment ago (a station started at boot opens its
    // ports before udev has given them their group).
    const Followed followed = AwaitsFirstAdapter() ? AwaitFirstAdapter() : OpenAtPlace();
    if (followed != Followed::kBack) {
      Conclude(followed == Followed::kEnded &&
               setup_.port.Events().Wait(0) == ConsoleEvents::Request::kInterrupt);
      ReportSummary();
      return result_;
    }
  } else if (!OpenThePort(where)) {
    ReportSummary();
    return result_;
  } else {
    place_ = setup_.port.Place();
  }
  const bool interrupted = RunUnits();
  // The batch has ended: the port is free for others at once (its lock files, exclusive flag and
  // low-latency setting go), while a station's other ports go on.
  ClosePort();
  Conclude(interrupted);
  ReportSummary();
  return result_;
}

}  // namespace

std::string SummaryLine(const std::string& prefix, const PortRunResult& result) {
  if (!result.opened) {
    return prefix + "COM-Port konnte nicht geöffnet werden (Exit-Status " +
           std::to_string(result.status) + ")";
  }
  const SocketTally& tally = result.tally;
  std::string line = prefix + "Einheiten: " + std::to_string(tally.units) +
                     ", davon fehlgeschlagen: " + std::to_string(tally.failed);
  if (!tally.failed_by_status.empty()) {
    line += " (Exit-Status ";
    bool first = true;
    for (const auto& [status, units] : tally.failed_by_status) {
      if (!first) line += ", ";
      line += std::to_string(status) + " bei " + UnitsText(units);
      first = false;
    }
    line += ")";
  }
  if (tally.lost > 0) line += "; Adapter " + std::to_string(tally.lost) + "× verloren";
  if (tally.smallest_margin) {
    line += "; kleinste Reserve " + std::to_string(tally.smallest_margin->margin_ms) + " ms (" +
            std::string(AnswerText(tally.smallest_margin->answer)) + ", Einheit " +
            std::to_string(tally.smallest_margin->unit) + ")";
  }
  if (!result.ended_by.empty()) {
    line += "; Serie beendet: " + result.ended_by + " (Exit-Status " +
            std::to_string(result.status) + ")";
  }
  if (result.record_lost) line += "; Aufzeichnung verloren";
  if (result.interrupted) line += "; abgebrochen";
  return line;
}

PortRunResult RunPort(const CliOptions& options, PortRunSetup& setup) {
  return PortRun(options, setup).Run();
}

}  // namespace trelvin2
