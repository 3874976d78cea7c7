/*
 * Turns trelvin2-sim's arguments into SimOptions and gives its --help text. ParseSimOptions reads
 * options one at a time through ReadNextOption against kSimOptionTable, checks each value against
 * its range, and keeps the reset choice in a local plan. That plan is written into the scenario
 * only once all arguments are read, so a silence fault overrules it wherever it stands. Then
 * combinations that do not go together are refused. Text from the user is passed through
 * ShowOutsideText before it goes into an error.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "text/outside_text.h"

namespace trelvin2::sim {
namespace {

// A whole decimal number from low to high; nullopt for anything else (signs, units, overflow).
std::optional<unsigned long long> ParseBounded(std::string_view text, unsigned long long low,
                                               unsigned long long high) {
  // from_chars for an unsigned type takes no '-' or '+', so signs fail; leading zeros pass ("016"
  // gives 16), and an overflowing number sets ec and fails.
  unsigned long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

const SimOptionSpec* FindSimOption(std::string_view name) {
  return FindOption(kSimOptionTable, name);
}

bool ParseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error) {
  // The default plan is a reset 2000 ms after the tool's first byte, 2,000,000 µs; each reset
  // option below overwrites it, so the last one given wins.
  ResetPlan reset{ResetKind::kAfterFirstByte, kDefaultResetAfterMs * 1000ull};
  // argv[0] is the program name and is skipped; with no further arguments the list is empty and
  // the loop does not run.
  const std::vector<std::string> args =
      argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  ArgumentCursor cursor(args, false);
  while (!cursor.Done()) {
    const ReadOption<SimOptionSpec> read = ReadNextOption(cursor, kSimOptionTable);
    const std::string& arg = read.name;
    // An unknown name is reported before any other option fault; any other fault is taken as a
    // missing value.
    if (read.fault == OptionFault::kUnknown) {
      error = "unknown option '" + ShowOutsideText(arg) + "'";
      return false;
    }
    if (read.fault != OptionFault::kNone) {
      error = ShowOutsideText(arg) + " needs a value";
      return false;
    }
    const SimOptionSpec* spec = read.spec;
    const std::string& text = read.value;
    switch (spec->option) {
      // --help and --version only set flags and parsing goes on, so a bad argument later on still
      // fails the whole command line.
      case SimOption::kHelp:
        options.help = true;
        break;
      case SimOption::kVersion:
        options.version = true;
        break;
      case SimOption::kResetNow:
        reset = {ResetKind::kImmediate, 0};
        break;
      case SimOption::kResetOnKey:
        // Nobody resets the device until the operator presses Enter.
        reset = {ResetKind::kNever, 0};
        options.reset_on_key = true;
        break;
      case SimOption::kResetAfter: {
        // At the bound, 86,400,000 ms times 1000 is 8.64e10 µs, well within the 64-bit time_us.
        const auto ms = ParseBounded(text, 0, kLongestResetAfterMs);
        if (!ms) {
          error = "--reset-after needs milliseconds from 0 to " +
                  std::to_string(kLongestResetAfterMs) + ", not '" + ShowOutsideText(text) + "'";
          return false;
        }
        reset = {ResetKind::kAfterFirstByte, *ms * 1000};
        break;
      }
      case SimOption::kLatency: {
        // 0 is refused because a latency_ms of 0 means no adapter at all.
        const auto ms = ParseBounded(text, 1, kLongestLatencyMs);
        if (!ms) {
          error = "--latency needs milliseconds from 1 to " + std::to_string(kLongestLatencyMs) +
                  ", not '" + ShowOutsideText(text) + "'";
          return false;
        }
        options.scenario.adapter.latency_ms = static_cast<int>(*ms);
        break;
      }
      case SimOption::kDevices: {
        const auto count = ParseBounded(text, 1, kMostDevices);
        if (!count) {
          error = "--devices needs a count from 1 to " + std::to_string(kMostDevices) + ", not '" +
                  ShowOutsideText(text) + "'";
          return false;
        }
        // The count is at most kMostDevices, so it fits an int.
        options.devices = static_cast<int>(*count);
        break;
      }
      case SimOption::kRandomFaults: {
        // Bounded to UINT32_MAX, so the cast below loses nothing.
        const auto seed = ParseBounded(text, 0, UINT32_MAX);
        if (!seed) {
          error = "--random-faults needs a seed from 0 to " + std::to_string(UINT32_MAX) +
                  ", not '" + ShowOutsideText(text) + "'";
          return false;
        }
        options.random_faults_seed = static_cast<std::uint32_t>(*seed);
        break;
      }
      case SimOption::kFault: {
        std::string why;
        // Faults go straight into options.scenario in the order given; a failure ends the parse.
        if (!AddFault(text, options.scenario, why)) {
          // The reason may quote the text.
          error = "--fault " + ShowOutsideText(text) + ": " + ShowOutsideText(why);
          return false;
        }
        break;
      }
      case SimOption::kLink:
      case SimOption::kFlash:
        // An empty path would silently mean "no link" or "no file": the user asked for one.
        if (text.empty()) {
          error = ShowOutsideText(arg) + " needs a path, not ''";
          return false;
        }
        (spec->option == SimOption::kLink ? options.link_path : options.flash_path) = text;
        break;
      case SimOption::kErased:
        options.erased = true;
        break;
      case SimOption::kTranscript:
        options.transcript = true;
        break;
      case SimOption::kOnce:
        options.once = true;
        break;
    }
  }
  // "silence" is a device nobody resets, whatever the reset options say.
  if (options.scenario.reset.kind == ResetKind::kNever) {
    // Enter is not watched for a device that is never reset.
    options.reset_on_key = false;
  } else {
    // Otherwise the last reset option, or the 2000 ms default, becomes the scenario's plan.
    options.scenario.reset = reset;
  }
  // --devices 1 with --flash passes, since only more than one unit is refused.
  if (options.devices > 1 && !options.flash_path.empty()) {
    // The file keeps one unit's memory between runs; a row of units each start afresh.
    error = "--flash keeps one device's memory and does not go with --devices";
    return false;
  }
  // devices 0 means a single unnumbered device, so any --devices N from 1 is enough here.
  if (options.random_faults_seed && options.devices == 0) {
    // Faults per unit need units: one device takes its faults from --fault.
    error = "--random-faults draws faults for each of --devices N and needs it";
    return false;
  }
  return true;
}

std::string SimHelp() {
  std::string text = R"(Usage: trelvin2-sim [options]

A Trelvin 2 in software: its boot loader on a pseudo-terminal, at 19200 baud 8N1 line timing.
The first line of output is the pty's path, printed once it is served (and linked); open it
with the tool (or use --link). Bad input gets one line on standard error and exit status 2.

Options:
  --link PATH        make PATH (e.g. /dev/com1) a symlink to the pty; removed at exit. An
                     existing PATH is replaced only when it is a dangling symlink or a link
                     this program made whose maker is gone (recorded in a folder only the
                     user may write: $XDG_RUNTIME_DIR/trelvin2-sim, or /run/trelvin2-sim for
                     root; one that is another's or that others may write is refused)
  --reset-after MS   the operator resets the device MS ms after the first byte from the tool
                     (default 2000): the loader answers nothing before that
  --reset-now        the device is in its boot loader from the start
  --reset-on-key     the operator resets the device by pressing Enter here
  --flash FILE       keep program memory (8192 bytes) in FILE: read at start if it exists,
                     written at exit (exit status 1 when that fails); FILE must be a regular
                     file of 8192 bytes, or missing in a folder that exists
  --erased           start with erased program memory instead of the firmware image
  --fault FAULT      misbehave as FAULT says (repeatable; see below)
  --latency MS       a USB-serial adapter between device and tool: the device's bytes reach
                     the tool when the adapter's latency timer runs out, every MS ms (1 to 255;
                     FTDI chips default to 16), or when 62 of them fill a USB packet
  --transcript       print every byte in both directions with its time in microseconds
  --once             end after the firmware's start: exit status 0 when its LinkConfigRecord
                     gives a usable setting, 1 otherwise (also 1 when the cable is cut)
  --devices N        serve N devices one after another, as on a production line: after each
                     firmware start the next unit (from the firmware image, or erased with
                     --erased) waits for its reset as the reset options say; each firmware line
                     carries the device's number ("firmware 2: ..."); ends after the Nth start
                     with exit status 0 when every record was usable, 1 otherwise
  --random-faults SEED  with --devices: each unit gets faults drawn from SEED (0 to 4294967295;
                     the same row for the same seed), on top of --fault: of 1000 units about 80
                     refuse a step, 50 lose their line after a byte from the 2nd to the 51st
                     (dead=N), 20 are never reset (silence; taken off the line 32 s after the
                     tool first called them); "fault N: ..." names each unit's faults ("none")
                     as it comes on the line
  --help             this text
  --version          the version number

On the firmware's start ("S") it prints one line such as
  firmware: 19200 baud 8E1 (BaudCode 5, ProtocolCode 1), divisor 519, 19230.8 baud, +0.16 %
or, with --devices, "firmware N: ..." for the Nth device. When a device is done (or at exit)
it prints what the tool did wrong ("violation: ...", "violation N: ..." with --devices).
It ends on SIGINT, SIGTERM, SIGHUP or SIGPIPE, after --once's or the Nth device's firmware
start, or when a cut fault pulls the cable (the pty then closes).

)";
  // The fault forms are appended after the options, as the help text's "see below" refers to them.
  text += FaultHelp();
  return text;
}

}  // namespace trelvin2::sim
