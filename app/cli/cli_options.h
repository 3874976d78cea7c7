// What trelvin2-cli is asked to do, read from its arguments.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/link_config_record.h"
#include "text/option_reader.h"

namespace trelvin2 {

struct CliOptions {
  bool help = false;
  bool version = false;
  bool list_ports = false;
  bool watch = false;              // --list-ports --watch: then the ports as they come and go
  std::string port;                // the first port named
  std::vector<std::string> ports;  // every port named, in order: more than one runs them at once
  // The settings window's defaults: 115200 baud, 8N1.
  std::string rate_text = "115200";
  std::string framing_text = "8N1";
  LinkSettings settings{8, kProtocol8N1};
  bool repeat = false;
  int repeat_count = 0;  // units to configure with --repeat; 0 for no limit
  bool json = false;
  std::string trace_path;

  bool operator==(const CliOptions&) const = default;
};

// The line after every usage error (exit status 2), wherever the error is found.
inline constexpr const char* kUsageHint = "trelvin2-cli --help zeigt alle Optionen.";

// A batch longer than this is a typing error, not a production run.
inline constexpr int kMaxRepeatCount = 1'000'000;

enum class CliOption {
  kPort,
  kBaud,
  kFraming,
  kRepeat,
  kJson,
  kTrace,
  kListPorts,
  kWatch,
  kHelp,
  kVersion
};

struct CliOptionSpec {
  CliOption option;
  std::string_view name;        // "--port"
  std::string_view short_name;  // "-h", or empty
  OptionValue value;
  std::string_view value_name;  // as --help writes it after the name in its list ("NAME")
};

// Every option trelvin2-cli takes, one line each, in the order --help lists them. The parser
// knows an option and its kind of value only from here; tests hold --help to this table and the
// manual pages, the completions and the fuzz dictionary to --help (tests/cli/cli_options_test.cpp,
// tests/packaging/pages_match_help.py), so an option in one place and not the others fails them.
inline constexpr CliOptionSpec kCliOptionTable[] = {
    {CliOption::kPort, "--port", "", OptionValue::kRequired, "NAME"},
    {CliOption::kBaud, "--baud", "", OptionValue::kRequired, "RATE"},
    {CliOption::kFraming, "--framing", "", OptionValue::kRequired, "F"},
    {CliOption::kRepeat, "--repeat", "", OptionValue::kOptionalCount, "[N]"},
    {CliOption::kJson, "--json", "", OptionValue::kNone, ""},
    {CliOption::kTrace, "--trace", "", OptionValue::kRequired, "DATEI"},
    {CliOption::kListPorts, "--list-ports", "", OptionValue::kNone, ""},
    {CliOption::kWatch, "--watch", "", OptionValue::kNone, ""},
    {CliOption::kHelp, "--help", "-h", OptionValue::kNone, ""},
    {CliOption::kVersion, "--version", "", OptionValue::kNone, ""},
    // A new option: its line here (and its CliOption), its case in ParseCliOptions.
};

// The table's line for an argument's option name ("--port", "-h"); nullptr for no option.
const CliOptionSpec* FindCliOption(std::string_view name);

struct ParsedOptions {
  std::optional<CliOptions> options;  // empty on a usage error
  std::string error;                  // the usage error, in German
};

// Options take their value as the next argument or after '=' (--baud 9600, --baud=9600).
// --port may come several times and take a list (--port com1,com2 --port com5); a port named
// twice is a usage error. port_name_ok says whether the platform can name a port so; it is asked
// only for --port, once for each name of a list.
ParsedOptions ParseCliOptions(const std::vector<std::string>& args,
                              const std::function<bool(std::string_view)>& port_name_ok);

}  // namespace trelvin2
