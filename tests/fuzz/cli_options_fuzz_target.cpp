// trelvin2-cli's command line, arguments cut from the fuzz bytes at NULs: the parser accepts what
// the manual page describes, with the values it gave, or refuses; a refusal is exit status 2 and
// one readable line naming the fault, then the hint, on standard error, nothing on standard output.
#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli_main.h"
#include "app/cli/cli_options.h"
#include "app/cli/exit_status.h"
#include "tests/cli/virtual_events.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/fake_serial_link.h"
#include "tests/support/virtual_clock.h"

namespace {

using namespace trelvin2;

// The rates and framings as the manual page lists them.
constexpr std::string_view kManualRates[] = {"300",   "1200",  "2400",  "4800",  "9600",
                                             "19200", "38400", "57600", "115200"};
constexpr std::string_view kManualFramings[] = {"8N1", "8E1", "8O1"};
constexpr int kManualMostUnits = 1'000'000;

// What the manual page makes of a command line. The --port values are judged by the platform's
// own rule (port_name_ok), whatever form the option takes.
struct ManualReading {
  bool accepted = false;
  bool help = false, version = false, list_ports = false, json = false, repeat = false,
       watch = false;
  std::vector<std::string> ports;  // in the order named
  int repeat_count = 0;
  std::string rate = "115200", framing = "8N1", trace;
};

bool IsSignedDigits(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

ManualReading ReadAsTheManualSays(const std::vector<std::string>& args) {
  ManualReading reading;
  bool bad_count = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    if (name.starts_with("--") && name.find('=') != std::string::npos) {
      inline_value = name.substr(name.find('=') + 1);
      name.resize(name.find('='));
    }
    if (name == "--help" || name == "-h" || name == "--version" || name == "--list-ports" ||
        name == "--json" || name == "--watch") {
      if (inline_value) return reading;
      (name == "--version"      ? reading.version
       : name == "--list-ports" ? reading.list_ports
       : name == "--json"       ? reading.json
       : name == "--watch"      ? reading.watch
                                : reading.help) = true;
    } else if (name == "--repeat") {
      reading.repeat = true;
      reading.repeat_count = 0;
      std::optional<std::string> count = inline_value;
      if (!count && i + 1 < args.size() && IsSignedDigits(args[i + 1])) count = args[++i];
      if (count) {
        int value = 0;
        const auto [end, error] =
            std::from_chars(count->data(), count->data() + count->size(), value);
        if (error != std::errc() || end != count->data() + count->size() || value < 1 ||
            value > kManualMostUnits) {
          bad_count = true;
        } else {
          reading.repeat_count = value;
        }
      }
    } else if (name == "--port" || name == "--baud" || name == "--framing" || name == "--trace") {
      std::optional<std::string> value = inline_value;
      if (!value && i + 1 < args.size()) value = args[++i];
      if (!value || value->empty()) return reading;
      if (name == "--port") {
        // A list of names, each separated by a comma; none empty, none named twice (com names
        // in any case, paths as they are).
        std::size_t from = 0;
        for (;;) {
          const std::size_t comma = value->find(',', from);
          const std::string port = value->substr(from, comma - from);
          if (port.empty()) return reading;
          for (const std::string& named : reading.ports) {
            const bool path =
                port.find('/') != std::string::npos || named.find('/') != std::string::npos;
            if (path ? named == port : Upper(named) == Upper(port)) return reading;
          }
          reading.ports.push_back(port);
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
      } else if (name == "--baud") {
        if (std::find(std::begin(kManualRates), std::end(kManualRates), *value) ==
            std::end(kManualRates)) {
          return reading;
        }
        reading.rate = *value;
      } else if (name == "--framing") {
        // The manual writes the framings in capitals; the tool takes "8n1" as well.
        if (std::find(std::begin(kManualFramings), std::end(kManualFramings), Upper(*value)) ==
            std::end(kManualFramings)) {
          return reading;
        }
        reading.framing = Upper(*value);
      } else {
        reading.trace = *value;
      }
    } else {
      return reading;
    }
  }
  // --watch only beside --list-ports.
  reading.accepted =
      !bad_count && (!reading.watch || reading.list_ports) &&
      (reading.help || reading.version || reading.list_ports || !reading.ports.empty());
  return reading;
}

// The platform's rule for port names: com1 to com9 or a path.
bool PortNameOk(std::string_view name) {
  return (name.size() == 4 && (name.starts_with("com") || name.starts_with("COM")) &&
          name[3] >= '1' && name[3] <= '9') ||
         name.find('/') != std::string_view::npos;
}

std::string CaseOf(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " '" + Shown(arg) + "'";
  return text;
}

void CheckRefusalIsSaid(const std::vector<std::string>& args, const std::string& error) {
  std::ostringstream out, err;
  CliPlatform platform(out, err);
  platform.port_name_ok = PortNameOk;
  const int status = CliMain(args, platform);
  TRELVIN2_REQUIRE(status == kExitUsage, "a refused command line ends with status " +
                                             std::to_string(status) + ", not 2:" + CaseOf(args));
  TRELVIN2_REQUIRE(out.str().empty(),
                   "a refused command line printed on standard output:" + CaseOf(args));
  const std::string said = err.str();
  TRELVIN2_REQUIRE(
      said.starts_with("trelvin2-cli: " + error + "\n"),
      "the refusal's first line is not the parser's reason:" + CaseOf(args) + " -> " + Shown(said));
  TRELVIN2_REQUIRE(
      std::count(said.begin(), said.end(), '\n') == 2,
      "the refusal is not one line and the hint:" + CaseOf(args) + " -> " + Shown(said));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = ArgumentsOf(data, size);
  bool port_refused = false;
  const ParsedOptions parsed = ParseCliOptions(args, [&](std::string_view name) {
    const bool ok = PortNameOk(name);
    port_refused = port_refused || !ok;
    return ok;
  });
  const ManualReading manual = ReadAsTheManualSays(args);
  const bool expected = manual.accepted && !port_refused;
  if (!parsed.options) {
    TRELVIN2_REQUIRE(!expected, "refused what the manual page allows:" + CaseOf(args) + " -> " +
                                    Shown(parsed.error));
    TRELVIN2_REQUIRE(
        IsOneReadableLine(parsed.error),
        "the reason is not one readable line:" + CaseOf(args) + " -> " + Shown(parsed.error));
    CheckRefusalIsSaid(args, parsed.error);
    return 0;
  }
  TRELVIN2_REQUIRE(expected, "accepted what the manual page does not describe:" + CaseOf(args));
  const CliOptions& options = *parsed.options;
  TRELVIN2_REQUIRE(parsed.error.empty(),
                   "an accepted command line came with a reason:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.help == manual.help && options.version == manual.version &&
                       options.list_ports == manual.list_ports && options.json == manual.json &&
                       options.watch == manual.watch,
                   "a flag was read wrongly:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.repeat == manual.repeat && options.repeat_count == manual.repeat_count,
                   "--repeat was read wrongly:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.rate_text == manual.rate &&
                       kRateTexts[options.settings.baud_code] == options.rate_text,
                   "the rate was read wrongly:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.framing_text == manual.framing &&
                       ProtocolCodeOf(options.framing_text) == options.settings.protocol_code,
                   "the framing was read wrongly:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.trace_path == manual.trace, "--trace was read wrongly:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.ports == manual.ports &&
                       options.port == (manual.ports.empty() ? "" : manual.ports.front()),
                   "--port was read wrongly:" + CaseOf(args));
  return 0;
}
