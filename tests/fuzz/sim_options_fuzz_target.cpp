// trelvin2-sim's command line, arguments cut from the fuzz bytes at NULs: a refusal is one
// readable line (the program prints it after "trelvin2-sim: " with exit status 2); what is
// accepted stays within the bounds the help text states, names only the options it lists, and
// every fault it took reads back the same from its own text form.
#include <string>
#include <vector>

#include "sim/sim_options.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace trelvin2;
using namespace trelvin2::sim;

constexpr std::string_view kFlags[] = {"--help",         "-h",       "--version",    "--reset-now",
                                       "--reset-on-key", "--erased", "--transcript", "--once"};
constexpr std::string_view kValueOptions[] = {"--reset-after", "--latency", "--devices",
                                              "--fault",       "--link",    "--flash"};

bool In(std::string_view name, const auto& list) {
  for (std::string_view entry : list) {
    if (entry == name) return true;
  }
  return false;
}

std::string CaseOf(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " '" + Shown(arg) + "'";
  return text;
}

// Every argument is a listed option or the value right after one that takes a value.
bool OnlyListedOptions(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (In(args[i], kValueOptions)) {
      if (++i == args.size()) return false;
    } else if (!In(args[i], kFlags)) {
      return false;
    }
  }
  return true;
}

bool SameFault(const ReplyFault& a, const ReplyFault& b) {
  return a.kind == b.kind && a.key == b.key && a.occurrence == b.occurrence && a.bytes == b.bytes &&
         a.piece_bytes == b.piece_bytes && a.delay_ms == b.delay_ms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = ArgumentsOf(data, size);
  std::vector<const char*> argv{"trelvin2-sim"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  SimOptions options;
  std::string error;
  const bool accepted = ParseSimOptions(static_cast<int>(argv.size()), argv.data(), options, error);
  if (!accepted) {
    TRELVIN2_REQUIRE(IsOneReadableLine(error),
                     "the reason is not one readable line:" + CaseOf(args) + " -> " + Shown(error));
    return 0;
  }
  TRELVIN2_REQUIRE(OnlyListedOptions(args),
                   "accepted what the help text does not list:" + CaseOf(args));
  const Scenario& scenario = options.scenario;
  TRELVIN2_REQUIRE(scenario.reset.kind == ResetKind::kNever ||
                       scenario.reset.time_us <= kLongestResetAfterMs * 1000,
                   "a reset later than a day:" + CaseOf(args));
  TRELVIN2_REQUIRE(
      scenario.adapter.latency_ms >= 0 && scenario.adapter.latency_ms <= kLongestLatencyMs,
      "a latency out of range:" + CaseOf(args));
  TRELVIN2_REQUIRE(options.devices >= 0 && options.devices <= kMostDevices,
                   "a device count out of range:" + CaseOf(args));
  TRELVIN2_REQUIRE(!(options.devices > 1 && !options.flash_path.empty()),
                   "--flash taken with several devices:" + CaseOf(args));
  TRELVIN2_REQUIRE(scenario.cut_after_bytes >= 0, "a negative cut:" + CaseOf(args));
  for (const ReplyFault& fault : scenario.reply_faults) {
    Scenario again;
    std::string why;
    const std::string text = FaultText(fault);
    TRELVIN2_REQUIRE(
        AddFault(text, again, why) && again.reply_faults.size() == 1 &&
            SameFault(again.reply_faults[0], fault),
        "a fault does not read back from its text '" + Shown(text) + "':" + CaseOf(args));
    TRELVIN2_REQUIRE(fault.occurrence >= 0 && fault.delay_ms >= 0 && fault.piece_bytes >= 0,
                     "a fault with a negative count:" + CaseOf(args));
  }
  return 0;
}
