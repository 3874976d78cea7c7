/*
 * Builds each result's operator line and JSON line. JsonString quotes every string the JSON
 * builders insert, and UtcTimestamp gives every JSON line its "time". UnitJson turns one unit's
 * UnitResult into its line. SocketTally::Add folds the same results into the per-socket counts
 * that SummaryJson writes out. PortJson and AdapterJson cover events that have no unit. The answer
 * fields follow kAnswers, so their order is fixed and does not depend on which answers a unit got.
 */
#include "app/cli/unit_report.h"

#include <cstdio>

#include "app/cli/exit_status.h"
#include "text/outside_text.h"

namespace trelvin2 {
namespace {

// In the update's order, as the JSON lines list them.
constexpr AnswerKind kAnswers[] = {AnswerKind::kConnect, AnswerKind::kSecurity, AnswerKind::kErase,
                                   AnswerKind::kBlock};

}  // namespace

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    // Skipping exactly one byte lets a broken sequence cost one replacement character per bad byte
    // and resume at the next byte.
    if (length == 0) {
      quoted += "\\uFFFD";  // a byte that is not UTF-8: the replacement character, escaped
      ++at;
    } else if (length > 1) {
      quoted.append(text, at, length);
      at += length;
    } else {
      if (c == '"' || c == '\\') {
        quoted += '\\';
        quoted += c;
      } else if (byte < 0x20 || byte == 0x7F) {
        // Eight bytes holds the backslash, "u", four hex digits and the terminator.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
        quoted += escaped;
      } else {
        quoted += c;
      }
      ++at;
    }
  }
  return quoted + '"';
}

std::string UnitLine(const UnitResult& result) {
  std::string line =
      "Einheit " + std::to_string(result.unit) + ": " + std::string(OutcomeText(result.outcome));
  // A unit with a measured reset-to-start time shows its rate, framing and time; any other shows
  // only its exit status.
  if (result.reset_to_start_s) {
    char seconds[32];
    // Rounded to two places for people: 1.2345 s shows as "1.23 s", while the JSON line keeps
    // "1.235" with three.
    std::snprintf(seconds, sizeof seconds, "%.2f", *result.reset_to_start_s);
    line += " (" + result.rate_text + " Baud " + result.framing_text + ", " + seconds +
            " s nach der Reset-Aufforderung)";
  } else {
    line += " (Exit-Status " + std::to_string(result.exit_status) + ")";
  }
  return line;
}

// rate_text goes in unquoted, so it must already be a JSON value; framing_text and port are
// quoted.
std::string UnitJson(const UnitResult& result) {
  std::string json = "{\"unit\":" + std::to_string(result.unit) +
                     ",\"result\":" + JsonString(OutcomeName(result.outcome)) +
                     ",\"exit_status\":" + std::to_string(result.exit_status) +
                     ",\"port\":" + JsonString(result.port) + ",\"rate\":" + result.rate_text +
                     ",\"framing\":" + JsonString(result.framing_text) + ",\"reset_to_start_s\":";
  if (result.reset_to_start_s) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", *result.reset_to_start_s);
    json += seconds;
  } else {
    json += "null";
  }
  json +=
      ",\"reason\":" + (result.reason.empty() ? std::string("null") : JsonString(result.reason));
  json += ",\"answers\":{";
  bool first = true;
  for (const AnswerKind answer : kAnswers) {
    if (!first) json += ',';
    first = false;
    json += JsonString(AnswerName(answer)) + ':';
    // An answer the unit never got is null, so all four keys are always present.
    const std::optional<AnswerTime>& time = result.answers.Of(answer);
    json += time ? "{\"ms\":" + std::to_string(time->ms) +
                       ",\"limit_ms\":" + std::to_string(time->limit_ms) + "}"
                 : std::string("null");
  }
  json += "}";
  // The margin is that of the tightest answer, the one Tightest picks; with no answer at all both
  // margin fields are null.
  const std::optional<AnswerKind> tightest = result.answers.Tightest();
  if (tightest) {
    json += ",\"margin_ms\":" + std::to_string(result.answers.Of(*tightest)->MarginMs()) +
            ",\"margin_of\":" + JsonString(AnswerName(*tightest));
  } else {
    json += ",\"margin_ms\":null,\"margin_of\":null";
  }
  return json + ",\"time\":" + JsonString(UtcTimestamp(result.finished)) + "}";
}

void SocketTally::Add(const UnitResult& result) {
  ++units;
  // Any outcome but success counts as failed and is counted under its exit status, so a lost port
  // is counted both here and in lost.
  if (result.outcome != UpdateOutcome::kSucceeded) {
    ++failed;
    ++failed_by_status[result.exit_status];
  }
  if (result.outcome == UpdateOutcome::kPortLost) ++lost;
  const std::optional<AnswerKind> tightest = result.answers.Tightest();
  if (!tightest) return;
  const std::int32_t margin = result.answers.Of(*tightest)->MarginMs();
  // Only a strictly smaller margin replaces the kept one, so on a tie the earlier unit stays
  // named.
  if (!smallest_margin || margin < smallest_margin->margin_ms) {
    smallest_margin = SmallestMargin{margin, *tightest, result.unit};
  }
}

std::string_view AnswerName(AnswerKind answer) {
  switch (answer) {
    case AnswerKind::kConnect:
      return "connect";
    case AnswerKind::kSecurity:
      return "security";
    case AnswerKind::kErase:
      // kBlock breaks out to the return below, so any value outside these four cases also reads
      // "block_max"; AnswerText does the same with "Blockquittung".
      return "erase_max";
    case AnswerKind::kBlock:
      break;
  }
  return "block_max";
}

std::string_view AnswerText(AnswerKind answer) {
  switch (answer) {
    case AnswerKind::kConnect:
      return "Verbindung";
    case AnswerKind::kSecurity:
      return "Sicherheits-Code";
    case AnswerKind::kErase:
      return "Löschquittung";
    case AnswerKind::kBlock:
      break;
  }
  return "Blockquittung";
}

std::string SummaryJson(std::string_view port, int exit_status, const SocketTally& tally,
                        std::chrono::system_clock::time_point time) {
  std::string json =
      "{\"unit\":null,\"result\":\"summary\",\"exit_status\":" + std::to_string(exit_status) +
      ",\"port\":" + JsonString(port) + ",\"units\":" + std::to_string(tally.units) +
      ",\"failed\":" + std::to_string(tally.failed) + ",\"failures\":{";
  bool first = true;
  // Writes one "status": count pair per exit status seen, in the order failed_by_status iterates;
  // with no failures the object stays {}.
  for (const auto& [status, units] : tally.failed_by_status) {
    if (!first) json += ',';
    first = false;
    json += '"' + std::to_string(status) + "\":" + std::to_string(units);
  }
  json += "},\"lost\":" + std::to_string(tally.lost);
  if (tally.smallest_margin) {
    json += ",\"smallest_margin_ms\":" + std::to_string(tally.smallest_margin->margin_ms) +
            ",\"margin_of\":" + JsonString(AnswerName(tally.smallest_margin->answer)) +
            ",\"margin_unit\":" + std::to_string(tally.smallest_margin->unit);
  } else {
    json += ",\"smallest_margin_ms\":null,\"margin_of\":null,\"margin_unit\":null";
  }
  return json + ",\"time\":" + JsonString(UtcTimestamp(time)) + "}";
}

// Unlike UnitJson, an empty reason is written as "" and not as null.
std::string PortJson(std::string_view result, int exit_status, std::string_view port,
                     std::string_view reason, std::chrono::system_clock::time_point time) {
  return "{\"unit\":null,\"result\":" + JsonString(result) +
         ",\"exit_status\":" + std::to_string(exit_status) + ",\"port\":" + JsonString(port) +
         ",\"reason\":" + JsonString(reason) + ",\"time\":" + JsonString(UtcTimestamp(time)) + "}";
}

// exit_status is always null here, and an empty device is written as null.
std::string AdapterJson(std::string_view result, std::string_view port, std::string_view place,
                        std::string_view device, std::chrono::system_clock::time_point time) {
  return "{\"unit\":null,\"result\":" + JsonString(result) +
         ",\"exit_status\":null,\"port\":" + JsonString(port) + ",\"place\":" + JsonString(place) +
         ",\"device\":" + (device.empty() ? std::string("null") : JsonString(device)) +
         ",\"time\":" + JsonString(UtcTimestamp(time)) + "}";
}

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds down even before the epoch, so a time 1.5 s after midnight gives "T00:00:01.500Z"
  // and never rounds up into the next second.
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  // Subtracting the day's start leaves the time of day, which hh_mm_ss splits into hours, minutes,
  // seconds and milliseconds.
  const hh_mm_ss clock(ms - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()),
                int(clock.subseconds().count()));
  return text;
}

}  // namespace trelvin2
