/*
 * Turns the command line, and a named station file, into CliOptions; the parse refuses anything
 * doubtful with a German usage message and no options. ParseCliOptions reads one option at a time
 * through the table-driven reader, stores each as it comes, and checks combinations only after the
 * last argument. Sockets from --port and from a station file both pass through AddSocket, which
 * keeps names and targets in two parallel vectors. Reading the station file is a separate step for
 * the caller, since the parse keeps only its path.
 */
#include "app/cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "loader/link_config_record.h"
#include "text/outside_text.h"

namespace trelvin2 {
namespace {

// The --baud error lists the rates in kRateTexts' order, comma-separated, so the message stays in
// step with what the parser accepts.
std::string JoinRates() {
  std::string all;
  for (std::string_view rate : kRateTexts) {
    if (!all.empty()) all += ", ";
    all += rate;
  }
  return all;
}

// Only base-10 digits, with an optional leading minus, filling the whole text pass: "", "+5", "
// 5", "5x" and values beyond int fail, while "-3" parses and is left to the caller's range check.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ParsedOptions Error(std::string text) { return {std::nullopt, std::move(text)}; }

// "com1,com2" as its names; an empty name (",com2", "com1,,com2") stays in, to be refused.
std::vector<std::string> SplitPortList(const std::string& list) {
  std::vector<std::string> names;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    // On the last name comma is npos, so the length comma - from exceeds what is left and substr
    // takes the rest: "com1," gives "com1" and then an empty name.
    names.push_back(list.substr(from, comma - from));
    if (comma == std::string::npos) return names;
    from = comma + 1;
  }
}

// Whether two names reach the same port by their spelling: com names in any case, paths as
// they are. (Two paths to one device meet at the open, which refuses the second as held.)
bool SamePortName(std::string_view a, std::string_view b) {
  // A slash in either name makes the comparison exact, so "/dev/ttyUSB0" and "/dev/ttyusb0"
  // differ; otherwise case is ignored byte by byte, so "COM1" and "com1", or labels "links" and
  // "LINKS", collide.
  const bool path = a.find('/') != std::string_view::npos;
  if (path || b.find('/') != std::string_view::npos) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

constexpr const char* kPortsAllowed =
    "erlaubt sind com1 bis com9, der Pfad eines seriellen Geräts oder ein Platz, wie "
    "--list-ports ihn zeigt";

// One socket: "NAME=PORT" (split at the first '=') or "PORT", which then is its own name. The
// reason it cannot be added, without the option or line it came from; nothing when it was added.
std::optional<std::string> AddSocket(const std::string& entry,
                                     const std::function<bool(std::string_view)>& port_name_ok,
                                     CliOptions& options, bool name_required) {
  // Splitting at the first '=' leaves later ones in the target: "a=b=c" names socket "a" for
  // target "b=c". Without '=', the whole untrimmed entry is both name and target.
  const std::size_t equals = entry.find('=');
  if (equals == std::string::npos && name_required) return "erwartet NAME=PORT";
  std::string name = entry.substr(0, equals);
  std::string target = equals == std::string::npos ? entry : entry.substr(equals + 1);
  if (equals != std::string::npos) {
    auto trim = [](std::string& text) {
      const std::size_t first = text.find_first_not_of(" \t");
      const std::size_t last = text.find_last_not_of(" \t");
      text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    trim(name);
    trim(target);
    if (name.empty()) return "vor = fehlt der Name des Platzes";
    if (target.empty()) return ShowOutsideText(name) + "= nennt keinen Port";
  }
  if (!port_name_ok(target)) return ShowOutsideText(target) + ": " + kPortsAllowed;
  // A new name is checked only against earlier names and a new target only against earlier
  // targets: "--port com1 --port x=com1" fails on the target, while "--port com2=com1" alone
  // passes.
  for (std::size_t i = 0; i < options.ports.size(); ++i) {
    if (SamePortName(options.ports[i], name)) return ShowOutsideText(name) + ": zweimal genannt";
    if (SamePortName(options.targets[i], target)) {
      return ShowOutsideText(target) + ": zweimal genannt";
    }
  }
  options.ports.push_back(name);
  options.targets.push_back(target);
  options.port = options.ports.front();
  return std::nullopt;
}

}  // namespace

const CliOptionSpec* FindCliOption(std::string_view name) {
  return FindOption(kCliOptionTable, name);
}

ParsedOptions ParseCliOptions(const std::vector<std::string>& args,
                              const std::function<bool(std::string_view)>& port_name_ok) {
  CliOptions options;
  ArgumentCursor cursor(args, true);
  // A bad --repeat count is kept rather than returned at once: any other error later in the
  // arguments is reported first, and a later valid --repeat does not clear it, so "--repeat 0
  // --repeat 5" is still refused.
  std::optional<std::string> bad_repeat_count;
  while (!cursor.Done()) {
    const ReadOption<CliOptionSpec> read = ReadNextOption(cursor, kCliOptionTable);
    const std::string shown_name = ShowOutsideText(read.name);
    switch (read.fault) {
      case OptionFault::kNone:
        break;
      case OptionFault::kUnknown:
        return Error("unbekannte Option " + shown_name);
      case OptionFault::kUnwantedValue:
        // A flag takes no value: "--json=no" is a mistake, not a way to switch it off.
        return Error(shown_name + " nimmt keinen Wert");
      case OptionFault::kMissingValue:
        return Error(shown_name + " braucht einen Wert");
    }
    const std::string& value = read.value;
    // A required value that arrives empty, as in "--baud=", gets the same message as a missing
    // one; only --repeat's optional count may be empty.
    if (read.spec->value == OptionValue::kRequired && value.empty()) {
      return Error(shown_name + " braucht einen Wert");
    }
    switch (read.spec->option) {
      case CliOption::kHelp:
        options.help = true;
        break;
      case CliOption::kVersion:
        options.version = true;
        break;
      case CliOption::kListPorts:
        options.list_ports = true;
        break;
      case CliOption::kWatch:
        options.watch = true;
        break;
      case CliOption::kJson:
        options.json = true;
        break;
      case CliOption::kRepeat:
        options.repeat = true;
        options.repeat_count = 0;
        if (!value.empty()) {
          const std::optional<int> count = WholeNumber(value);
          if (!count || *count < 1 || *count > kMaxRepeatCount) {
            bad_repeat_count = value;
          } else {
            options.repeat_count = *count;
          }
        }
        break;
      case CliOption::kPort:
        for (const std::string& entry : SplitPortList(value)) {
          if (entry.empty()) {
            return Error("--port " + ShowOutsideText(value) + ": ein Name der Liste ist leer");
          }
          if (const auto why = AddSocket(entry, port_name_ok, options, false)) {
            return Error("--port " + *why);
          }
        }
        break;
      case CliOption::kStation:
        options.station_path = value;
        break;
      case CliOption::kBaud: {
        // Matching is by exact text, so "9600 " or "09600" is refused; baud_code becomes the
        // rate's index in kRateTexts, which makes that table's order the encoding.
        const auto* rate = std::find(std::begin(kRateTexts), std::end(kRateTexts), value);
        if (rate == std::end(kRateTexts)) {
          return Error("--baud " + ShowOutsideText(value) + ": erlaubt sind " + JoinRates());
        }
        options.rate_text = value;
        options.settings.baud_code = static_cast<std::uint8_t>(rate - std::begin(kRateTexts));
        break;
      }
      case CliOption::kFraming: {
        std::string framing = value;
        // Upper-casing first makes the value's case irrelevant: "8e1" is looked up and stored as
        // "8E1".
        for (char& c : framing) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::optional<std::uint8_t> code = ProtocolCodeOf(framing);
        if (!code) {
          return Error("--framing " + ShowOutsideText(value) + ": erlaubt sind 8N1, 8E1, 8O1");
        }
        options.framing_text = framing;
        options.settings.protocol_code = *code;
        break;
      }
      case CliOption::kTrace:
        options.trace_path = value;
        break;
    }
  }
  if (bad_repeat_count) {
    return Error("--repeat " + ShowOutsideText(*bad_repeat_count) +
                 ": die Anzahl der Einheiten ist eine ganze Zahl von 1 bis " +
                 std::to_string(kMaxRepeatCount));
  }
  if (options.watch && !options.list_ports) {
    return Error("--watch gilt nur mit --list-ports");
  }
  if (!options.station_path.empty() && !options.ports.empty()) {
    // Two lists of one station's sockets: which one the operator meant is not for the tool to
    // guess.
    return Error("--station und --port schließen einander aus");
  }
  // A station path counts as a socket here because ReadStationFile adds its ports after the parse.
  if (!options.help && !options.version && !options.list_ports && options.port.empty() &&
      options.station_path.empty()) {
    return Error("--port fehlt: an welchem Port hängt das Trelvin 2?");
  }
  return {options, {}};
}

}  // namespace trelvin2

namespace trelvin2 {

// Lines are counted from 1 and every line counts, blank and comment lines too, so the number in a
// message is the line's place in the file.
std::optional<std::string> AddStationSockets(
    std::string_view file_name, std::string_view text,
    const std::function<bool(std::string_view)>& port_name_ok, CliOptions& options) {
  const std::string where = "--station " + ShowOutsideText(std::string(file_name)) + ", Zeile ";
  int number = 0;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(from, end - from));
    from = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a file written on Windows
    const std::size_t first = line.find_first_not_of(" \t");
    // A line of only blanks and tabs is skipped, as is one whose first non-blank character is '#',
    // so indented comments work too.
    if (first == std::string::npos || line[first] == '#') continue;
    if (const auto why = AddSocket(line, port_name_ok, options, true)) {
      return where + std::to_string(number) + ": " + *why;
    }
  }
  // A file of only comments and blank lines is refused, so an empty file cannot leave the run
  // without a socket.
  if (options.ports.empty()) {
    return "--station " + ShowOutsideText(std::string(file_name)) + ": die Datei nennt keinen Port";
  }
  return std::nullopt;
}

std::optional<std::string> ReadStationFile(
    const std::function<bool(std::string_view)>& port_name_ok, CliOptions& options) {
  const std::string& name = options.station_path;
  // The name is UTF-8 on every system; as a u8string the path keeps it so on Windows too.
  std::ifstream file(std::filesystem::path(std::u8string(name.begin(), name.end())),
                     std::ios::binary);
  if (!file) {
    return "--station " + ShowOutsideText(name) + ": die Datei kann nicht gelesen werden (" +
           ShowOutsideText(std::strerror(errno)) + ")";
  }
  // Reads at most one byte more than the limit: a file of exactly 1048576 bytes passes, one of
  // 1048577 is refused without the rest being read.
  std::string text(kMaxStationFileBytes + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short read sets only eof and fail, which are expected here; only bad() is a read error.
  if (file.bad()) {
    return "--station " + ShowOutsideText(name) + ": die Datei kann nicht gelesen werden";
  }
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxStationFileBytes) {
    return "--station " + ShowOutsideText(name) + ": die Datei ist größer als 1 MiB";
  }
  return AddStationSockets(name, text, port_name_ok, options);
}

}  // namespace trelvin2
