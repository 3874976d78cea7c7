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
  bool watch = false;  // --list-ports --watch: then the ports as they come and go
  // Every socket, in the order named: more than one runs them at once. ports holds each socket's
  // name (NAME of NAME=PORT, else the port as given), which its lines, its JSON "port", the summary
  // and its trace file show; targets at the same index holds what the name stands for (PORT: a
  // com name, a device path or a place), which is resolved to its device.
  std::string port;  // the first socket's name
  std::vector<std::string> ports;
  std::vector<std::string> targets;
  std::string station_path;  // --station: the file the sockets are read from (ReadStationFile)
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
  kStation,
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
    {CliOption::kPort, "--port", "", OptionValue::kRequired, "[NAME=]PORT"},
    {CliOption::kBaud, "--baud", "", OptionValue::kRequired, "RATE"},
    {CliOption::kFraming, "--framing", "", OptionValue::kRequired, "F"},
    {CliOption::kRepeat, "--repeat", "", OptionValue::kOptionalCount, "[N]"},
    {CliOption::kJson, "--json", "", OptionValue::kNone, ""},
    {CliOption::kTrace, "--trace", "", OptionValue::kRequired, "DATEI"},
    {CliOption::kStation, "--station", "", OptionValue::kRequired, "DATEI"},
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
// --port may come several times and take a list (--port com1,com2 --port links=com5); each entry
// is PORT or NAME=PORT (split at its first '='). A name or a port given twice is a usage error.
// port_name_ok says whether the platform can name a port so; it is asked for each PORT.
// --station only keeps its file's name: ReadStationFile reads it.
ParsedOptions ParseCliOptions(const std::vector<std::string>& args,
                              const std::function<bool(std::string_view)>& port_name_ok);

// A station file's text: one socket a line as NAME=PORT (blanks around either allowed), blank
// lines and lines that begin with '#' left out. Adds the sockets to options as --port would; on
// a bad line returns the usage error naming the file (as file_name shows it) and the line.
std::optional<std::string> AddStationSockets(
    std::string_view file_name, std::string_view text,
    const std::function<bool(std::string_view)>& port_name_ok, CliOptions& options);

// --station: reads options.station_path and adds its sockets; the usage error when the file
// cannot be read, is larger than kMaxStationFileBytes, names no socket or has a bad line.
std::optional<std::string> ReadStationFile(
    const std::function<bool(std::string_view)>& port_name_ok, CliOptions& options);

// A station file is a list of a fixture's sockets: anything larger is the wrong file.
inline constexpr std::size_t kMaxStationFileBytes = 1 << 20;

}  // namespace trelvin2
