// Ctrl-C in each phase of an update. In the connect wait it ends the run at once and nothing more
// goes out; once the loader is unlocked it takes effect only when the update has ended, so no unit
// is left half-written; the exit status says "interrupted" either way.
#include <gtest/gtest.h>

#include "app/cli/exit_status.h"
#include "tests/cli/cli_fixture.h"
#include "tests/scenario/scenario_setup.h"

namespace trelvin2 {
namespace {

using Request = ConsoleEvents::Request;

TEST(Interrupt, InTheConnectWaitEndsAtOnceAndSendsNothingMore) {
  CliFixture cli(1, [](int) { return ScenarioOf({"silence"}); });
  constexpr std::uint64_t kRequestUs = 5'550'000;  // in the sixth attempt's wait
  cli.events.RequestAt(Request::kInterrupt, kRequestUs);

  EXPECT_EQ(cli.Run({"--port", "com1"}), kExitInterrupted);

  // No wait ran past the request: the port was closed at once.
  EXPECT_EQ(cli.clock.NowUs(), kRequestUs + kCallCostUs);
  EXPECT_FALSE(cli.line.IsOpen());
  EXPECT_EQ(ToolBytes(cli.line.Unit()), "DDDDDD");
  for (const auto& byte : cli.line.Unit().Transcript()) EXPECT_LT(byte.time_us, kRequestUs);
  // The message box of a loader that never answered does not come.
  EXPECT_EQ(cli.err.str(), "");
}

struct PhaseRow {
  const char* name;
  std::uint64_t after_bytes;  // Ctrl-C once the unit has received this many bytes
};
void PrintTo(const PhaseRow& row, std::ostream* os) { *os << row.name; }

class InterruptOnceUnlocked : public ::testing::TestWithParam<PhaseRow> {};

TEST_P(InterruptOnceUnlocked, TakesEffectWhenTheUpdateHasEnded) {
  CliFixture cli;
  cli.line.on_write = [&](std::uint64_t bytes) {
    if (bytes == GetParam().after_bytes) cli.events.RequestNow(Request::kInterrupt);
  };

  EXPECT_EQ(cli.Run({"--port", "com1", "--baud", "9600"}), kExitInterrupted);

  EXPECT_EQ(ToolBytes(cli.line.Unit()).size(), kWholeUpdateBytes);
  ASSERT_EQ(cli.line.FirmwareLines().size(), 1u);
  EXPECT_EQ(cli.line.FirmwareLines()[0].rfind("firmware: 9600 baud 8N1 ", 0), 0u);
  EXPECT_TRUE(cli.line.violations.empty());
  const auto lines = cli.OutLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("Einheit 1: erfolgreich", 0), 0u);
  EXPECT_EQ(lines.back(), "Abgebrochen.");
}

// clang-format off
const PhaseRow kPhases[] = {
  {"SecurityCode", 2},   // after the first code byte
  {"Erase",        5},   // after the erase's "A"
  {"Programming",  10},  // after the first block's "B"
  {"StartByte",    kWholeUpdateBytes},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Phases, InterruptOnceUnlocked, ::testing::ValuesIn(kPhases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Interrupt, DuringAFailingStepReportsTheFailureAndEndsInterrupted) {
  CliFixture cli(1, [](int) { return ScenarioOf({"reply:W#2=W?"}); });
  cli.line.on_write = [&](std::uint64_t bytes) {
    if (bytes == 10) cli.events.RequestNow(Request::kInterrupt);
  };
  EXPECT_EQ(cli.Run({"--port", "com1"}), kExitInterrupted);
  const auto lines = cli.OutLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Einheit 1: Programmieren abgelehnt (Exit-Status 7)");
}

TEST(Interrupt, InABatchEndsTheWaitForTheNextUnitWithASummary) {
  CliFixture cli(0);
  cli.line.on_write = [&](std::uint64_t) {
    if (cli.line.UnitNumber() == 3) cli.events.RequestNow(Request::kInterrupt);
  };
  // Unit 3 never answers: the request comes with its first "D".
  EXPECT_EQ(cli.Run({"--port", "com1", "--repeat"}), kExitInterrupted);
  const auto lines = cli.OutLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "Einheiten: 2, davon fehlgeschlagen: 0; kleinste Reserve 51 ms (Sicherheits-Code, "
            "Einheit 1); abgebrochen");
  EXPECT_EQ(lines.back(), "Abgebrochen.");
  EXPECT_EQ(cli.line.FirmwareLines().size(), 2u);
}

}  // namespace
}  // namespace trelvin2
