#include "app/cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "loader/link_config_record.h"
#include "text/outside_text.h"

namespace trelvin2 {
namespace {

std::string JoinRates() {
  std::string all;
  for (std::string_view rate : kRateTexts) {
    if (!all.empty()) all += ", ";
    all += rate;
  }
  return all;
}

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
    names.push_back(list.substr(from, comma - from));
    if (comma == std::string::npos) return names;
    from = comma + 1;
  }
}

// Whether two names reach the same port by their spelling: com names in any case, paths as
// they are. (Two paths to one device meet at the open, which refuses the second as held.)
bool SamePortName(std::string_view a, std::string_view b) {
  const bool path = a.find('/') != std::string_view::npos;
  if (path || b.find('/') != std::string_view::npos) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const CliOptionSpec* FindCliOption(std::string_view name) {
  return FindOption(kCliOptionTable, name);
}

ParsedOptions ParseCliOptions(const std::vector<std::string>& args,
                              const std::function<bool(std::string_view)>& port_name_ok) {
  CliOptions options;
  ArgumentCursor cursor(args, true);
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
        for (const std::string& port : SplitPortList(value)) {
          if (port.empty()) {
            return Error("--port " + ShowOutsideText(value) + ": ein Name der Liste ist leer");
          }
          if (!port_name_ok(port)) {
            return Error("--port " + ShowOutsideText(port) +
                         ": erlaubt sind com1 bis com9 oder der Pfad eines seriellen Geräts");
          }
          for (const std::string& named : options.ports) {
            if (SamePortName(named, port)) {
              return Error("--port " + ShowOutsideText(port) + ": zweimal genannt");
            }
          }
          options.ports.push_back(port);
        }
        options.port = options.ports.front();
        break;
      case CliOption::kBaud: {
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
  if (!options.help && !options.version && !options.list_ports && options.port.empty()) {
    return Error("--port fehlt: an welchem Port hängt das Trelvin 2?");
  }
  return {options, {}};
}

}  // namespace trelvin2
