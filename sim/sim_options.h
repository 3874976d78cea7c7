// trelvin2-sim's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario.h"
#include "text/option_reader.h"

namespace trelvin2::sim {

// The operator presses reset this long after the tool first calls, unless told otherwise: long
// enough for the tool's first connect attempts to go unanswered, as they do at a real bench.
inline constexpr int kDefaultResetAfterMs = 2000;
// No operator waits a day before pressing reset; the bound also keeps the microseconds of the
// model's time line far from overflowing.
inline constexpr unsigned long long kLongestResetAfterMs = 86'400'000;
// An FTDI chip's latency timer takes 1 to 255 ms.
inline constexpr int kLongestLatencyMs = 255;
// A production line's batch, not an endless loop by a typo.
inline constexpr int kMostDevices = 100'000;

struct SimOptions {
  Scenario scenario;        // faults and the reset plan
  std::string link_path;    // --link: a symlink to the pty slave, removed at exit
  std::string flash_path;   // --flash: program memory kept in this file between runs
  bool erased = false;      // --erased: start with erased program memory
  bool transcript = false;  // --transcript: print every byte with its time
  bool once = false;        // --once: end after the (last) device's firmware start
  int devices = 0;          // --devices N: N devices one after another, numbered; 0: one
  // --random-faults SEED: each of the devices gets faults drawn from SEED (sim/unit_faults.h)
  std::optional<std::uint32_t> random_faults_seed;
  bool reset_on_key = false;  // --reset-on-key: Enter on standard input resets the device
  bool help = false;
  bool version = false;  // --version: print the version and end

  bool operator==(const SimOptions&) const = default;
};

enum class SimOption {
  kLink,
  kResetAfter,
  kResetNow,
  kResetOnKey,
  kFlash,
  kErased,
  kFault,
  kLatency,
  kTranscript,
  kOnce,
  kDevices,
  kRandomFaults,
  kHelp,
  kVersion
};

struct SimOptionSpec {
  SimOption option;
  std::string_view name;        // "--link"
  std::string_view short_name;  // "-h", or empty
  OptionValue value;            // a flag, or a value as the next argument
  std::string_view value_name;  // as --help writes it after the name ("PATH"); empty for a flag
};

// Every option trelvin2-sim takes, one line each, in the order --help lists them. The parser
// knows an option and whether it takes a value (the next argument; "--name=value" is no option
// here) only from here; tests hold
// --help to this table and the manual pages and the fuzz dictionary to --help
// (tests/sim/sim_options_test.cpp, tests/packaging/pages_match_help.py).
inline constexpr SimOptionSpec kSimOptionTable[] = {
    {SimOption::kLink, "--link", "", OptionValue::kRequired, "PATH"},
    {SimOption::kResetAfter, "--reset-after", "", OptionValue::kRequired, "MS"},
    {SimOption::kResetNow, "--reset-now", "", OptionValue::kNone, ""},
    {SimOption::kResetOnKey, "--reset-on-key", "", OptionValue::kNone, ""},
    {SimOption::kFlash, "--flash", "", OptionValue::kRequired, "FILE"},
    {SimOption::kErased, "--erased", "", OptionValue::kNone, ""},
    {SimOption::kFault, "--fault", "", OptionValue::kRequired, "FAULT"},
    {SimOption::kLatency, "--latency", "", OptionValue::kRequired, "MS"},
    {SimOption::kTranscript, "--transcript", "", OptionValue::kNone, ""},
    {SimOption::kOnce, "--once", "", OptionValue::kNone, ""},
    {SimOption::kDevices, "--devices", "", OptionValue::kRequired, "N"},
    {SimOption::kRandomFaults, "--random-faults", "", OptionValue::kRequired, "SEED"},
    {SimOption::kHelp, "--help", "-h", OptionValue::kNone, ""},
    {SimOption::kVersion, "--version", "", OptionValue::kNone, ""},
    // A new option: its line here (and its SimOption), its case in ParseSimOptions.
};

// The table's line for an option name ("--link", "-h"); nullptr for no option.
const SimOptionSpec* FindSimOption(std::string_view name);

// false, with a reason in error, for a command line that makes no sense.
bool ParseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error);

std::string SimHelp();

}  // namespace trelvin2::sim
