// Each unit's result: a numbered line for the operator and, with --json, one JSON object a line
// for logs and test rigs.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "loader/answer_times.h"
#include "loader/update_outcome.h"

namespace trelvin2 {

struct UnitResult {
  int unit = 0;  // counted from 1
  UpdateOutcome outcome = UpdateOutcome::kNotRun;
  // What the process returns for this outcome: ExitStatusOf(outcome), except that an interrupted
  // run reports the status after its signal (143 after SIGTERM, 129 after SIGHUP).
  int exit_status = 0;
  std::string port;
  std::string rate_text;                   // "19200"
  std::string framing_text;                // "8E1"
  std::optional<double> reset_to_start_s;  // from the reset prompt to the start byte, success only
  std::string reason;   // a failed unit: the last error the operator was told, "" for none
  AnswerTimes answers;  // the loader's answers that came, with their limits
  std::chrono::system_clock::time_point finished;
};

// A socket's smallest margin over its units: how much it was, in which answer and which unit.
struct SmallestMargin {
  std::int32_t margin_ms = 0;
  AnswerKind answer = AnswerKind::kConnect;
  int unit = 0;
};

// What a socket's summary tells: its units, their failures by exit status, how often its adapter
// was lost, and its smallest margin (none when no answer came).
struct SocketTally {
  int units = 0;
  int failed = 0;
  std::map<int, int> failed_by_status;  // exit status -> units that ended so
  int lost = 0;
  std::optional<SmallestMargin> smallest_margin;

  // Counts a unit's result in.
  void Add(const UnitResult& result);
};

// The answer's name in the JSON lines ("connect", "security", "erase_max", "block_max").
std::string_view AnswerName(AnswerKind answer);
// The answer as the operator's lines name it ("Blockquittung").
std::string_view AnswerText(AnswerKind answer);

// "Einheit 2: erfolgreich (19200 Baud 8E1, 1.13 s nach der Reset-Aufforderung)".
std::string UnitLine(const UnitResult& result);

// {"unit":2,"result":"success","exit_status":0,"port":"com1","rate":19200,"framing":"8E1",
//  "reset_to_start_s":1.131,"reason":null,"answers":{"connect":{"ms":100,"limit_ms":1000},
//  "security":{"ms":5,"limit_ms":52},"erase_max":{"ms":2,"limit_ms":130},"block_max":{...}},
//  "margin_ms":47,"margin_of":"security","time":"2026-12-10T14:55:01.123Z"}, without a line end;
//  an answer that did not come is null, and so are the margin's fields when none came.
std::string UnitJson(const UnitResult& result);

// A socket's last line: {"unit":null,"result":"summary","exit_status":7,"port":"com2","units":3,
//  "failed":1,"failures":{"7":1},"lost":0,"smallest_margin_ms":47,"margin_of":"security",
//  "margin_unit":2,"time":"..."}.
std::string SummaryJson(std::string_view port, int exit_status, const SocketTally& tally,
                        std::chrono::system_clock::time_point time);
std::string UnitJson(const UnitResult& result);

// A port's line when it has no unit's: {"unit":null,"result":"port-not-opened","exit_status":3,
//  "port":"com4","reason":"COM-Port konnte nicht geöffnet werden: com4","time":"..."}.
std::string PortJson(std::string_view result, int exit_status, std::string_view port,
                     std::string_view reason, std::chrono::system_clock::time_point time);

// A socket's adapter that went, or came back at its place, in a batch that follows the place:
//  {"unit":null,"result":"adapter-lost","exit_status":null,"port":"links-1",
//  "place":"pci-0000:00:14.0-usb-0:1.2:1.0","device":null,"time":"..."}; "adapter-back" with the
//  node it has now in "device" ("/dev/ttyUSB3"). device "" is written as null.
std::string AdapterJson(std::string_view result, std::string_view port, std::string_view place,
                        std::string_view device, std::chrono::system_clock::time_point time);

// text as a JSON string, quotes included. Always valid UTF-8: each byte that is not part of a
// well-formed UTF-8 sequence (a port path in another encoding) becomes U+FFFD.
std::string JsonString(std::string_view text);

// UTC in ISO 8601 with milliseconds.
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

}  // namespace trelvin2
