// The per-unit faults of a production line's batch: the same row for a seed, every one a fault
// the simulator takes, and the shares that the batch's figures are planned with.
#include "sim/unit_faults.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "sim/scenario.h"

namespace trelvin2::sim {
namespace {

std::vector<std::string> Row(std::uint32_t seed, int units) {
  UnitFaults faults(seed);
  std::vector<std::string> row;
  for (int i = 0; i < units; ++i) row.push_back(faults.Next());
  return row;
}

TEST(UnitFaults, TheSameSeedGivesTheSameRowOnEveryMachine) {
  // Two rows from one seed, drawn in turns, agree unit by unit: nothing besides the seed (no
  // state shared between draws, no clock) decides a unit.
  UnitFaults first(25);
  UnitFaults second(25);
  for (int unit = 0; unit < 500; ++unit) {
    ASSERT_EQ(first.Next(), second.Next()) << "unit " << unit;
  }
  EXPECT_NE(Row(25, 500), Row(26, 500));
  // std::mt19937 is defined to the bit; bench/cli_shift.py finds its demo seed by drawing the
  // same row, and seed 15's second unit is its silent one.
  const std::vector<std::string> seed_15 = Row(15, 3);
  EXPECT_EQ(seed_15, (std::vector<std::string>{"", "silence", ""}));
}

TEST(UnitFaults, EveryDrawIsAFaultTheSimulatorTakesInTheSharesPlanned) {
  constexpr int kUnits = 100'000;
  std::map<std::string, int> kinds;
  std::set<int> dead_after;
  std::set<std::string> refusals;
  UnitFaults faults(1);
  for (int i = 0; i < kUnits; ++i) {
    const std::string text = faults.Next();
    if (text.empty()) {
      ++kinds["sound"];
      continue;
    }
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(AddFault(text, scenario, error)) << text << ": " << error;
    if (text == "silence") {
      ++kinds["silence"];
    } else if (text.starts_with("dead=")) {
      ++kinds["dead"];
      EXPECT_TRUE(scenario.cut_keeps_port);
      dead_after.insert(scenario.cut_after_bytes);
    } else {
      ++kinds["refusal"];
      refusals.insert(text);
    }
  }
  // Within 10 % of the share planned (the counts' standard deviation is under 3 %).
  const auto near = [](int count, int per_mille) {
    const double expected = kUnits / 1000.0 * per_mille;
    return count > expected * 0.9 && count < expected * 1.1;
  };
  EXPECT_TRUE(near(kinds["refusal"], kRefusingUnitsPerMille)) << kinds["refusal"];
  EXPECT_TRUE(near(kinds["dead"], kDeadLineUnitsPerMille)) << kinds["dead"];
  EXPECT_TRUE(near(kinds["silence"], kSilentUnitsPerMille)) << kinds["silence"];
  // Every byte the line may die after, and no other; every refusal of the table.
  EXPECT_EQ(*dead_after.begin(), kFirstDeadAfterByte);
  EXPECT_EQ(*dead_after.rbegin(), kLastDeadAfterByte);
  EXPECT_EQ(dead_after.size(),
            static_cast<std::size_t>(kLastDeadAfterByte - kFirstDeadAfterByte + 1));
  EXPECT_EQ(refusals.size(), 6u);
}

}  // namespace
}  // namespace trelvin2::sim
