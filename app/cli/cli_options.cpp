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

bool LooksLikeNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// Walks the arguments, handing out option names and their values.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

  bool Done() const { return next_ >= args_.size(); }

  // The next option's name; its "=value" part, if any, is kept for Value().
  std::string NextName() {
    std::string arg = args_[next_++];
    inline_value_.reset();
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      inline_value_ = arg.substr(equals + 1);
      arg.resize(equals);
    }
    return arg;
  }

  bool HasInlineValue() const { return inline_value_.has_value(); }

  std::optional<std::string> Value() {
    if (inline_value_) return std::exchange(inline_value_, std::nullopt);
    if (Done()) return std::nullopt;
    return args_[next_++];
  }

  // The option's "=value", or the next argument when it looks like a number (digits, with a
  // sign perhaps), however large: a count that is out of range is still the option's value.
  std::optional<std::string> OptionalNumberText() {
    if (inline_value_) return std::exchange(inline_value_, std::nullopt);
    if (Done() || !LooksLikeNumber(args_[next_])) return std::nullopt;
    return args_[next_++];
  }

 private:
  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
  std::optional<std::string> inline_value_;
};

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
  for (const CliOptionSpec& spec : kCliOptionTable) {
    if (name == spec.name || (!spec.short_name.empty() && name == spec.short_name)) return &spec;
  }
  return nullptr;
}

ParsedOptions ParseCliOptions(const std::vector<std::string>& args,
                              const std::function<bool(std::string_view)>& port_name_ok) {
  CliOptions options;
  ArgumentReader reader(args);
  std::optional<std::string> bad_repeat_count;
  while (!reader.Done()) {
    const std::string name = reader.NextName();
    const CliOptionSpec* spec = FindCliOption(name);
    if (!spec) return Error("unbekannte Option " + ShowOutsideText(name));
    std::string value;
    switch (spec->value) {
      case OptionValue::kNone:
        // A flag takes no value: "--json=no" is a mistake, not a way to switch it off.
        if (reader.HasInlineValue()) return Error(ShowOutsideText(name) + " nimmt keinen Wert");
        break;
      case OptionValue::kRequired: {
        const std::optional<std::string> given = reader.Value();
        if (!given || given->empty()) return Error(ShowOutsideText(name) + " braucht einen Wert");
        value = *given;
        break;
      }
      case OptionValue::kOptionalCount:
        value = reader.OptionalNumberText().value_or("");
        break;
    }
    switch (spec->option) {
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

std::vector<std::string> CliArgumentsOf(const CliOptions& options) {
  std::vector<std::string> args;
  for (const CliOptionSpec& spec : kCliOptionTable) {
    const auto add = [&](std::string value = {}) {
      args.emplace_back(spec.name);
      if (spec.value != OptionValue::kNone && !value.empty()) args.back() += "=" + value;
    };
    switch (spec.option) {
      case CliOption::kPort: {
        std::string list;
        for (const std::string& port : options.ports) list += (list.empty() ? "" : ",") + port;
        if (!list.empty()) add(list);
        break;
      }
      case CliOption::kBaud:
        add(options.rate_text);
        break;
      case CliOption::kFraming:
        add(options.framing_text);
        break;
      case CliOption::kRepeat:
        if (options.repeat)
          add(options.repeat_count > 0 ? std::to_string(options.repeat_count) : "");
        break;
      case CliOption::kJson:
        if (options.json) add();
        break;
      case CliOption::kTrace:
        if (!options.trace_path.empty()) add(options.trace_path);
        break;
      case CliOption::kListPorts:
        if (options.list_ports) add();
        break;
      case CliOption::kWatch:
        if (options.watch) add();
        break;
      case CliOption::kHelp:
        if (options.help) add();
        break;
      case CliOption::kVersion:
        if (options.version) add();
        break;
    }
  }
  return args;
}

}  // namespace trelvin2
