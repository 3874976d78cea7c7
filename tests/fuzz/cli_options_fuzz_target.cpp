// trelvin2-cli's command line, arguments cut from the fuzz bytes at NULs, judged by invariants
// rather than by a second parser: a refusal is exit status 2 and one readable line naming the
// fault, then the hint, on standard error, nothing on standard output; what is accepted names
// only options of the option table, each with the kind of value the table gives it, and values
// the tool knows (its rates and framings, ports the platform can name, a count in range); and
// the options read back the same from their own written form.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli_main.h"
#include "app/cli/cli_options.h"
#include "app/cli/exit_status.h"
#include "tests/cli/cli_arguments.h"
#include "tests/cli/virtual_events.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/fake_serial_link.h"
#include "tests/support/virtual_clock.h"

namespace {

using namespace trelvin2;

// A platform's rule for port names, as strict as Linux's: com1 to com9 or a path.
bool PortNameOk(std::string_view name) {
  return (name.size() == 4 && (name.starts_with("com") || name.starts_with("COM")) &&
          name[3] >= '1' && name[3] <= '9') ||
         name.find('/') != std::string_view::npos;
}

std::string CaseOf(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " '" + ShowOutsideText(arg) + "'";
  return text;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every argument of an accepted command line is an option of the table, with '=' and a value
// only where the table gives it one, or the value right after such an option (a count after
// --repeat: digits).
bool OnlyTableOptions(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const CliOptionSpec* spec = FindCliOption(std::string_view(arg).substr(0, equals));
    if (!spec) return false;
    const bool inline_value = equals != std::string::npos;
    if (spec->value == OptionValue::kNone && inline_value) return false;
    if (spec->value == OptionValue::kRequired && !inline_value && ++i == args.size()) return false;
    if (spec->value == OptionValue::kOptionalCount && !inline_value && i + 1 < args.size() &&
        AllDigits(args[i + 1])) {
      ++i;
    }
  }
  return true;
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
  TRELVIN2_REQUIRE(said.starts_with("trelvin2-cli: " + error + "\n"),
                   "the refusal's first line is not the parser's reason:" + CaseOf(args) + " -> " +
                       ShowOutsideText(said));
  TRELVIN2_REQUIRE(
      std::count(said.begin(), said.end(), '\n') == 2,
      "the refusal is not one line and the hint:" + CaseOf(args) + " -> " + ShowOutsideText(said));
}

void CheckValuesAreKnown(const CliOptions& options, const std::vector<std::string>& args) {
  TRELVIN2_REQUIRE(options.settings.baud_code < std::size(kRateTexts) &&
                       kRateTexts[options.settings.baud_code] == options.rate_text,
                   "the rate is not one of the tool's:" + CaseOf(args));
  TRELVIN2_REQUIRE(ProtocolCodeOf(options.framing_text) == options.settings.protocol_code,
                   "the framing is not one of the tool's:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.repeat_count >= 0 && options.repeat_count <= kMaxRepeatCount &&
                       (options.repeat || options.repeat_count == 0),
                   "a count out of range:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.help || options.version || options.list_ports ||
                       !options.ports.empty() || !options.station_path.empty(),
                   "no port and nothing else to do:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.port == (options.ports.empty() ? "" : options.ports.front()),
                   "the first port is not the port:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.targets.size() == options.ports.size(),
                   "a socket without its port:" + CaseOf(args));
  for (std::size_t i = 0; i < options.ports.size(); ++i) {
    const std::string& name = options.ports[i];
    const std::string& port = options.targets[i];
    TRELVIN2_REQUIRE(
        PortNameOk(port) && port.find(',') == std::string::npos,
        "a port the platform cannot name: '" + ShowOutsideText(port) + "'" + CaseOf(args));
    TRELVIN2_REQUIRE(
        !name.empty() && name.find_first_of(",=") == std::string::npos,
        "a socket's name empty or with ',' or '=': '" + ShowOutsideText(name) + "'" + CaseOf(args));
  }
  TRELVIN2_REQUIRE(options.station_path.empty() || options.ports.empty(),
                   "--station and --port both taken:" + CaseOf(args));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = ArgumentsOf(data, size);
  const ParsedOptions parsed = ParseCliOptions(args, PortNameOk);
  if (!parsed.options) {
    TRELVIN2_REQUIRE(IsOneReadableLine(parsed.error),
                     "the reason is not one readable line:" + CaseOf(args) + " -> " +
                         ShowOutsideText(parsed.error));
    CheckRefusalIsSaid(args, parsed.error);
    return 0;
  }
  TRELVIN2_REQUIRE(parsed.error.empty(),
                   "an accepted command line came with a reason:" + CaseOf(args));
  TRELVIN2_REQUIRE(OnlyTableOptions(args),
                   "accepted what the option table does not list:" + CaseOf(args));
  CheckValuesAreKnown(*parsed.options, args);
  const std::vector<std::string> written = CliArgumentsOf(*parsed.options);
  const ParsedOptions again = ParseCliOptions(written, PortNameOk);
  TRELVIN2_REQUIRE(again.options && *again.options == *parsed.options,
                   "the options do not read back from their written form" + CaseOf(written) +
                       " ->" + ShowOutsideText(again.error) + ", from:" + CaseOf(args));
  return 0;
}
