// Every way one unit's update can end, as one table: the exit status, the result line, and
// whether the device ended up with its new settings. The statuses come from what the update
// recorded, so each failing step has its own.
#include "app/cli/exit_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "tests/cli/cli_fixture.h"
#include "tests/scenario/scenario_setup.h"

namespace trelvin2 {
namespace {

struct OutcomeRow {
  const char* name;
  std::vector<std::string> faults;
  bool port_held;
  int status;
  const char* result_line;  // the last line on standard output (a success's: up to its seconds)
};
void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.name; }

class ExitStatusTable : public ::testing::TestWithParam<OutcomeRow> {};

TEST_P(ExitStatusTable, OneStatusPerOutcome) {
  const OutcomeRow& row = GetParam();
  CliFixture cli(1, [&](int) { return ScenarioOf(row.faults); });
  cli.port_held = row.port_held;
  // The seconds a success reports, as the wire shows them: from the first "D" to the "S" (each
  // write's moment is the clock after it less its cost), on the millisecond tick.
  std::uint64_t first_call_ms = 0, start_byte_ms = 0;
  cli.line.on_write = [&](std::uint64_t bytes) {
    const std::uint64_t sent_ms = (cli.clock.NowUs() - kCallCostUs) / 1000;
    if (bytes == 1) first_call_ms = sent_ms;
    if (bytes == kWholeUpdateBytes) start_byte_ms = sent_ms;
  };

  EXPECT_EQ(cli.Run({"--port", "com1", "--baud", "19200", "--framing", "8E1"}), row.status);

  const auto lines = cli.OutLines();
  ASSERT_FALSE(lines.empty());
  std::string result_line = row.result_line;
  if (row.status == kExitSuccess) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  static_cast<double>(start_byte_ms - first_call_ms) / 1000.0);
    result_line += std::string(seconds) + " s nach der Reset-Aufforderung)";
  }
  EXPECT_EQ(lines.back(), result_line);
  EXPECT_TRUE(cli.line.violations.empty()) << cli.line.violations.front();
  const auto firmware = cli.line.FirmwareLines();
  if (row.status == kExitSuccess) {
    ASSERT_EQ(firmware.size(), 1u);
    EXPECT_EQ(firmware[0].rfind("firmware: 19200 baud 8E1 ", 0), 0u) << firmware[0];
  } else {
    EXPECT_TRUE(firmware.empty());
  }
}

// clang-format off
const OutcomeRow kRows[] = {
  {"Success",             {},                 false, kExitSuccess,
   "Einheit 1: erfolgreich (19200 Baud 8E1, "},
  {"PortHeld",            {},                 true,  kExitPortNotOpened,
   "COM-Port konnte nicht geöffnet werden: com1"},
  {"SilentLoader",        {"silence"},        false, kExitNoLoader,
   "Einheit 1: Loader antwortet nicht (Exit-Status 4)"},
  {"CodeRefused",         {"wrong:code"},     false, kExitCodeRefused,
   "Einheit 1: Sicherheits-Code nicht angenommen (Exit-Status 5)"},
  {"CodeNotAnswered",     {"late:code=100"},  false, kExitCodeRefused,
   "Einheit 1: Sicherheits-Code nicht angenommen (Exit-Status 5)"},
  {"EraseAddressRefused", {"reply:A#1=A?"},   false, kExitEraseRefused,
   "Einheit 1: Löschen abgelehnt (Exit-Status 6)"},
  {"EraseRefused",        {"reply:C=C?"},     false, kExitEraseRefused,
   "Einheit 1: Löschen abgelehnt (Exit-Status 6)"},
  {"FirstBlockRefused",   {"reply:B#1=B?"},   false, kExitProgramRefused,
   "Einheit 1: Programmieren abgelehnt (Exit-Status 7)"},
  {"SecondWriteRefused",  {"reply:W#2=W?"},   false, kExitProgramRefused,
   "Einheit 1: Programmieren abgelehnt (Exit-Status 7)"},
  {"SettingsAddressRefused", {"reply:A#4=A?"}, false, kExitProgramRefused,
   "Einheit 1: Programmieren abgelehnt (Exit-Status 7)"},
  // The cable pulled in each phase: the port is gone, whatever the phase's own message says.
  {"CutAtTheFirstCall",   {"cut=1"},          false, kExitPortLost,
   "Einheit 1: COM-Port verloren (Exit-Status 8)"},
  {"CutInTheCode",        {"cut=3"},          false, kExitPortLost,
   "Einheit 1: COM-Port verloren (Exit-Status 8)"},
  {"CutInTheErase",       {"cut=6"},          false, kExitPortLost,
   "Einheit 1: COM-Port verloren (Exit-Status 8)"},
  {"CutInTheProgramming", {"cut=23"},         false, kExitPortLost,
   "Einheit 1: COM-Port verloren (Exit-Status 8)"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, ExitStatusTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExitStatus, InterruptedInTheConnectWait) {
  CliFixture cli(1, [](int) { return ScenarioOf({"silence"}); });
  cli.events.RequestAt(ConsoleEvents::Request::kInterrupt, 5'500'000);
  EXPECT_EQ(cli.Run({"--port", "com1"}), kExitInterrupted);
  EXPECT_EQ(cli.OutLines().back(), "Abgebrochen.");
}

TEST(ExitStatus, EveryOutcomeHasItsOwnStatus) {
  const UpdateOutcome outcomes[] = {UpdateOutcome::kSucceeded,      UpdateOutcome::kNoLoader,
                                    UpdateOutcome::kCodeRefused,    UpdateOutcome::kEraseRefused,
                                    UpdateOutcome::kProgramRefused, UpdateOutcome::kInterrupted,
                                    UpdateOutcome::kPortLost};
  std::set<int> statuses{kExitUsage, kExitPortNotOpened, kExitRecordLost};
  for (UpdateOutcome outcome : outcomes) {
    EXPECT_TRUE(statuses.insert(ExitStatusOf(outcome)).second) << OutcomeName(outcome);
  }
}

}  // namespace
}  // namespace trelvin2
