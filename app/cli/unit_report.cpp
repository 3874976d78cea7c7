#include "app/cli/unit_report.h"

#include <cstdio>

#include "app/cli/exit_status.h"

namespace trelvin2 {
namespace {

// The length of the well-formed UTF-8 sequence at text[at], 0 when there is none: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t length = Utf8SequenceLength(text, at);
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
  if (result.reset_to_start_s) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", *result.reset_to_start_s);
    line += " (" + result.rate_text + " Baud " + result.framing_text + ", " + seconds +
            " s nach der Reset-Aufforderung)";
  } else {
    line += " (Exit-Status " + std::to_string(result.exit_status) + ")";
  }
  return line;
}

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
  return json + ",\"time\":" + JsonString(UtcTimestamp(result.finished)) + "}";
}

std::string PortJson(std::string_view result, int exit_status, std::string_view port,
                     std::string_view reason, std::chrono::system_clock::time_point time) {
  return "{\"unit\":null,\"result\":" + JsonString(result) +
         ",\"exit_status\":" + std::to_string(exit_status) + ",\"port\":" + JsonString(port) +
         ",\"reason\":" + JsonString(reason) + ",\"time\":" + JsonString(UtcTimestamp(time)) + "}";
}

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  const hh_mm_ss clock(ms - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()),
                int(clock.subseconds().count()));
  return text;
}

}  // namespace trelvin2
