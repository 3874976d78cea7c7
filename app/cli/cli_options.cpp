#include "app/cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>

#include "loader/link_config_record.h"

namespace trelvin2 {
namespace {

// A batch longer than this is a typing error, not a production run.
constexpr int kMaxRepeatCount = 1'000'000;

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

// An argument quoted in a refusal: control characters as \xHH, so that the refusal stays one line
// and no argument sends a terminal escape sequence.
std::string Shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

ParsedOptions ParseCliOptions(const std::vector<std::string>& args,
                              const std::function<bool(std::string_view)>& port_name_ok) {
  CliOptions options;
  ArgumentReader reader(args);
  std::optional<std::string> bad_repeat_count;
  while (!reader.Done()) {
    const std::string name = reader.NextName();
    const bool is_flag = name == "--help" || name == "-h" || name == "--version" ||
                         name == "--list-ports" || name == "--json" || name == "--watch";
    // A flag takes no value: "--json=no" is a mistake, not a way to switch it off.
    if (is_flag && reader.HasInlineValue()) return Error(Shown(name) + " nimmt keinen Wert");
    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--list-ports") {
      options.list_ports = true;
    } else if (name == "--json") {
      options.json = true;
    } else if (name == "--watch") {
      options.watch = true;
    } else if (name == "--repeat") {
      options.repeat = true;
      options.repeat_count = 0;
      if (const std::optional<std::string> text = reader.OptionalNumberText()) {
        const std::optional<int> count = WholeNumber(*text);
        if (!count || *count < 1 || *count > kMaxRepeatCount) {
          bad_repeat_count = *text;
        } else {
          options.repeat_count = *count;
        }
      }
    } else if (name == "--port" || name == "--baud" || name == "--framing" || name == "--trace") {
      const std::optional<std::string> value = reader.Value();
      if (!value || value->empty()) return Error(Shown(name) + " braucht einen Wert");
      if (name == "--port") {
        for (const std::string& port : SplitPortList(*value)) {
          if (port.empty()) {
            return Error("--port " + Shown(*value) + ": ein Name der Liste ist leer");
          }
          if (!port_name_ok(port)) {
            return Error("--port " + Shown(port) +
                         ": erlaubt sind com1 bis com9 oder der Pfad eines seriellen Geräts");
          }
          for (const std::string& named : options.ports) {
            if (SamePortName(named, port)) {
              return Error("--port " + Shown(port) + ": zweimal genannt");
            }
          }
          options.ports.push_back(port);
        }
        options.port = options.ports.front();
      } else if (name == "--baud") {
        const auto* rate = std::find(std::begin(kRateTexts), std::end(kRateTexts), *value);
        if (rate == std::end(kRateTexts)) {
          return Error("--baud " + Shown(*value) + ": erlaubt sind " + JoinRates());
        }
        options.rate_text = *value;
        options.settings.baud_code = static_cast<std::uint8_t>(rate - std::begin(kRateTexts));
      } else if (name == "--framing") {
        std::string framing = *value;
        for (char& c : framing) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::optional<std::uint8_t> code = ProtocolCodeOf(framing);
        if (!code) return Error("--framing " + Shown(*value) + ": erlaubt sind 8N1, 8E1, 8O1");
        options.framing_text = framing;
        options.settings.protocol_code = *code;
      } else {
        options.trace_path = *value;
      }
    } else {
      return Error("unbekannte Option " + Shown(name));
    }
  }
  if (bad_repeat_count) {
    return Error("--repeat " + Shown(*bad_repeat_count) +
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
