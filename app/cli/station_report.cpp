/*
 * Builds the station's log records from the outcomes of units, runs, adapters and sockets. Each
 * record holds a message line, a priority and named fields. The fields always begin with the
 * socket and, when it is known, its place, and they end with TRELVIN2_RECORD holding the caller's
 * JSON line. The builders share this shape and differ only in how they choose a priority and which
 * outcome fields they add. Optional values are left out rather than written empty, because the log
 * has no null.
 */
#include "app/cli/station_report.h"

#include <cstdio>

#include "app/cli/exit_status.h"

namespace trelvin2 {
namespace {

using Field = StationReport::Field;
using Priority = StationReport::Priority;

// In the update's order, as the JSON lines list them.
constexpr AnswerKind kAnswers[] = {AnswerKind::kConnect, AnswerKind::kSecurity, AnswerKind::kErase,
                                   AnswerKind::kBlock};

// "TRELVIN2_ERASE_MAX" for "erase_max".
std::string FieldName(std::string_view json_name) {
  // Only ASCII a to z are uppercased; digits, underscores and any other byte pass unchanged, so
  // "erase_max" keeps its underscore.
  std::string name = "TRELVIN2_";
  for (const char c : json_name) name += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  return name;
}

// The socket and its place, as every record begins; a socket with no place has no place field
// (the log has no null).
std::vector<Field> SocketFields(std::string_view socket, std::string_view place) {
  // The socket field is added even when its text is empty, so every record starts with it.
  std::vector<Field> fields{{"TRELVIN2_SOCKET", std::string(socket)}};
  if (!place.empty()) fields.push_back({"TRELVIN2_PLACE", std::string(place)});
  return fields;
}

}  // namespace

StationReport::Record UnitRecord(const UnitResult& result, std::string_view place,
                                 std::string_view prefix, std::string_view json) {
  // Only kSucceeded is logged at info; every other outcome is a warning.
  const bool ok = result.outcome == UpdateOutcome::kSucceeded;
  StationReport::Record record{std::string(prefix) + UnitLine(result),
                               ok ? Priority::kInfo : Priority::kWarning,
                               SocketFields(result.port, place)};
  auto& fields = record.fields;
  fields.push_back({"TRELVIN2_UNIT", std::to_string(result.unit)});
  fields.push_back({"TRELVIN2_RESULT", std::string(OutcomeName(result.outcome))});
  fields.push_back({"TRELVIN2_EXIT_STATUS", std::to_string(result.exit_status)});
  fields.push_back({"TRELVIN2_RATE", result.rate_text});
  fields.push_back({"TRELVIN2_FRAMING", result.framing_text});
  // This field is present only when the reset-to-start time was measured, and it is written with
  // three decimals, so 0.5 seconds becomes "0.500".
  if (result.reset_to_start_s) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", *result.reset_to_start_s);
    fields.push_back({"TRELVIN2_RESET_TO_START_S", seconds});
  }
  if (!result.reason.empty()) fields.push_back({"TRELVIN2_REASON", result.reason});
  // The answers are walked in update order, so their fields appear as connect, security, erase,
  // block; an answer with no recorded time adds neither its _MS field nor its _LIMIT_MS field.
  for (const AnswerKind answer : kAnswers) {
    const std::optional<AnswerTime>& time = result.answers.Of(answer);
    if (!time) continue;
    const std::string name = FieldName(AnswerName(answer));
    fields.push_back({name + "_MS", std::to_string(time->ms)});
    fields.push_back({name + "_LIMIT_MS", std::to_string(time->limit_ms)});
  }
  // The margin fields come from the answer Tightest picks; when it picks none, TRELVIN2_MARGIN_MS
  // and TRELVIN2_MARGIN_OF are both absent.
  if (const std::optional<AnswerKind> tightest = result.answers.Tightest()) {
    fields.push_back(
        {"TRELVIN2_MARGIN_MS", std::to_string(result.answers.Of(*tightest)->MarginMs())});
    fields.push_back({"TRELVIN2_MARGIN_OF", std::string(AnswerName(*tightest))});
  }
  // The JSON line goes in verbatim as the last field.
  fields.push_back({"TRELVIN2_RECORD", std::string(json)});
  return record;
}

StationReport::Record NoUnitRecord(std::string_view result, int exit_status,
                                   std::string_view socket, std::string_view place,
                                   std::string_view reason, std::string_view prefix,
                                   std::string_view json) {
  // A port that could not be opened stops its socket; a run ended before its first unit is the
  // operator's or the service manager's doing.
  StationReport::Record record{std::string(prefix) + std::string(reason),
                               result == "port-not-opened" ? Priority::kError : Priority::kNotice,
                               SocketFields(socket, place)};
  // The reason is used twice: after the prefix as the message, and without the prefix in
  // TRELVIN2_REASON.
  record.fields.push_back({"TRELVIN2_RESULT", std::string(result)});
  record.fields.push_back({"TRELVIN2_EXIT_STATUS", std::to_string(exit_status)});
  record.fields.push_back({"TRELVIN2_REASON", std::string(reason)});
  record.fields.push_back({"TRELVIN2_RECORD", std::string(json)});
  return record;
}

StationReport::Record AdapterRecord(std::string_view result, std::string_view socket,
                                    std::string_view place, std::string_view device,
                                    std::string_view line, std::string_view prefix,
                                    std::string_view json) {
  // Only the result "adapter-lost" is a warning; any other adapter result is logged at info.
  StationReport::Record record{std::string(prefix) + std::string(line),
                               result == "adapter-lost" ? Priority::kWarning : Priority::kInfo,
                               SocketFields(socket, place)};
  record.fields.push_back({"TRELVIN2_RESULT", std::string(result)});
  // A device left empty adds no field.
  if (!device.empty()) record.fields.push_back({"TRELVIN2_DEVICE", std::string(device)});
  record.fields.push_back({"TRELVIN2_RECORD", std::string(json)});
  return record;
}

StationReport::Record SummaryRecord(std::string_view socket, std::string_view place,
                                    int exit_status, const SocketTally& tally,
                                    std::string_view line, std::string_view json) {
  // The summary's line is taken as it is, with no port prefix, and always at notice priority.
  StationReport::Record record{std::string(line), Priority::kNotice, SocketFields(socket, place)};
  auto& fields = record.fields;
  fields.push_back({"TRELVIN2_RESULT", "summary"});
  fields.push_back({"TRELVIN2_EXIT_STATUS", std::to_string(exit_status)});
  fields.push_back({"TRELVIN2_UNITS", std::to_string(tally.units)});
  fields.push_back({"TRELVIN2_FAILED", std::to_string(tally.failed)});
  // "7:1 8:2": exit status and units, as the JSON's "failures" object holds them.
  std::string failures;
  // Pairs are joined by single spaces in the order failed_by_status yields them; with no failed
  // status the string stays empty and the field is left out, while TRELVIN2_LOST is written even
  // at zero.
  for (const auto& [status, units] : tally.failed_by_status) {
    if (!failures.empty()) failures += ' ';
    failures += std::to_string(status) + ':' + std::to_string(units);
  }
  if (!failures.empty()) fields.push_back({"TRELVIN2_FAILURES", failures});
  fields.push_back({"TRELVIN2_LOST", std::to_string(tally.lost)});
  // The smallest margin's value, answer and unit are written together or not at all.
  if (tally.smallest_margin) {
    fields.push_back(
        {"TRELVIN2_SMALLEST_MARGIN_MS", std::to_string(tally.smallest_margin->margin_ms)});
    fields.push_back(
        {"TRELVIN2_MARGIN_OF", std::string(AnswerName(tally.smallest_margin->answer))});
    fields.push_back({"TRELVIN2_MARGIN_UNIT", std::to_string(tally.smallest_margin->unit)});
  }
  fields.push_back({"TRELVIN2_RECORD", std::string(json)});
  return record;
}

}  // namespace trelvin2
