// trelvin2-sim's command line, arguments cut from the fuzz bytes at NULs, judged by invariants: a
// refusal is one readable line (the program prints it after "trelvin2-sim: " with exit status
// 2); what is accepted names only options of the option table, stays within the bounds the help
// text states, every fault it took reads back the same from its own text form, and the options
// read back the same from their written form.
#include <string>
#include <vector>

#include "sim/sim_options.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/sim/sim_arguments.h"

namespace {

using namespace trelvin2;
using namespace trelvin2::sim;

std::string CaseOf(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " '" + ShowOutsideText(arg) + "'";
  return text;
}

// Every argument is an option of the table or the value right after one that takes a value.
bool OnlyTableOptions(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const SimOptionSpec* spec = FindSimOption(args[i]);
    if (!spec || (!spec->value_name.empty() && ++i == args.size())) return false;
  }
  return true;
}

bool Parse(const std::vector<std::string>& args, SimOptions& options, std::string& error) {
  std::vector<const char*> argv{"trelvin2-sim"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseSimOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = ArgumentsOf(data, size);
  SimOptions options;
  std::string error;
  const bool accepted = Parse(args, options, error);
  if (!accepted) {
    TRELVIN2_REQUIRE(IsOneReadableLine(error), "the reason is not one readable line:" +
                                                   CaseOf(args) + " -> " + ShowOutsideText(error));
    return 0;
  }
  TRELVIN2_REQUIRE(OnlyTableOptions(args),
                   "accepted what the option table does not list:" + CaseOf(args));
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
            again.reply_faults[0] == fault,
        "a fault does not read back from its text '" + ShowOutsideText(text) + "':" + CaseOf(args));
    TRELVIN2_REQUIRE(fault.occurrence >= 0 && fault.delay_ms >= 0 && fault.piece_bytes >= 0,
                     "a fault with a negative count:" + CaseOf(args));
  }
  const std::vector<std::string> written = SimArgumentsOf(options);
  SimOptions read_back;
  TRELVIN2_REQUIRE(Parse(written, read_back, error) && read_back == options,
                   "the options do not read back from their written form" + CaseOf(written) +
                       " -> " + ShowOutsideText(error) + ", from:" + CaseOf(args));
  return 0;
}
