// trelvin2-sim's command line: the reset plans and what overrides what.
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "tests/sim/sim_arguments.h"
#include "tests/support/help_lists_table.h"

namespace trelvin2::sim {
namespace {

bool Parse(std::vector<const char*> args, SimOptions& options, std::string& error) {
  args.insert(args.begin(), "trelvin2-sim");
  return ParseSimOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(SimOptions, ResetPlans) {
  struct Case {
    std::vector<const char*> args;
    ResetKind kind;
    std::uint64_t time_us;
    bool reset_on_key;
  };
  const Case cases[] = {
      {{}, ResetKind::kAfterFirstByte, 2'000'000, false},
      {{"--reset-after", "350"}, ResetKind::kAfterFirstByte, 350'000, false},
      {{"--reset-now"}, ResetKind::kImmediate, 0, false},
      {{"--reset-on-key"}, ResetKind::kNever, 0, true},
      {{"--reset-on-key", "--reset-now"}, ResetKind::kImmediate, 0, true},
      // A silent device is one nobody resets, not even by key.
      {{"--reset-on-key", "--fault", "silence"}, ResetKind::kNever, 0, false},
      {{"--fault", "silence", "--reset-now"}, ResetKind::kNever, 0, false},
  };
  for (const Case& c : cases) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(Parse(c.args, options, error)) << error;
    EXPECT_EQ(options.scenario.reset.kind, c.kind);
    EXPECT_EQ(options.scenario.reset.time_us, c.time_us);
    EXPECT_EQ(options.reset_on_key, c.reset_on_key);
  }
}

TEST(SimOptions, RefusesWhatMakesNoSense) {
  const std::vector<std::vector<const char*>> bad = {
      {"--reset-after"},
      {"--reset-after", "2s"},
      {"--reset-after", "-1"},
      // 18446744073709552 ms would wrap to 384 us once counted in microseconds.
      {"--reset-after", "18446744073709552"},
      {"--reset-after", "86400001"},
      {"--devices", "0"},
      {"--devices", "-3"},
      {"--devices", "100001"},
      {"--devices", "3", "--flash", "memory.bin"},
      {"--fault", "reply:Q"},
      {"--bogus"},
      {"--help=1"},
      {"--link"},
      {"--link", ""},
      {"--flash", ""},
      // Faults per unit need units, and a seed that is one.
      {"--random-faults", "7"},
      {"--devices", "5", "--random-faults"},
      {"--devices", "5", "--random-faults", "4294967296"},
      {"--devices", "5", "--random-faults", "-1"},
      {"--devices", "5", "--random-faults", "seven"}};
  for (const auto& args : bad) {
    SimOptions options;
    std::string error;
    EXPECT_FALSE(Parse(args, options, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(SimOptions, RandomFaultsTakeTheirSeed) {
  SimOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--devices", "5", "--random-faults", "4294967295"}, options, error)) << error;
  ASSERT_TRUE(options.random_faults_seed.has_value());
  EXPECT_EQ(*options.random_faults_seed, 4294967295u);
}

// Every refusal quotes a bad value as outside text: a terminal escape in it comes out as \x1B,
// so the refusal stays one line that does nothing to the terminal.
TEST(SimOptions, RefusalsShowBadValuesAsOutsideText) {
  const std::vector<std::vector<const char*>> bad = {
      {"--reset-after", "\x1B[2J"}, {"--latency", "\x1B[2J"},
      {"--devices", "\x1B[2J"},     {"--devices", "5", "--random-faults", "\x1B[2J"},
      {"--fault", "\x1B[2J"},       {"\x1B[2J"}};
  for (const auto& args : bad) {
    SimOptions options;
    std::string error;
    EXPECT_FALSE(Parse(args, options, error)) << args[0];
    EXPECT_NE(error.find("\\x1B[2J"), std::string::npos) << error;
    EXPECT_EQ(error.find('\x1B'), std::string::npos) << args[0];
  }
}

// The option table and --help list the same options: each of the table's at the start of a line
// of --help's list, with its value as the table names it, and no other. (The manual pages and
// the fuzz dictionary follow --help: tests/packaging/pages_match_help.py.)
TEST(SimOptions, HelpListsExactlyTheTablesOptions) {
  ExpectHelpListsExactlyTheTable(SimHelp(), kSimOptionTable);
}

TEST(SimOptions, ReadBackFromTheirWrittenForm) {
  for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
           {"--link",
            "/tmp/com1",
            "--reset-after",
            "150",
            "--erased",
            "--fault",
            "noise=\\x00a\\r",
            "--fault",
            "crlf",
            "--fault",
            "dead=7",
            "--fault",
            "late:code=60",
            "--latency",
            "16",
            "--transcript",
            "--once",
            "--devices",
            "3",
            "--random-faults",
            "9"},
           {"--reset-on-key", "--flash", "memory.bin", "--fault", "cut=12", "-h", "--version"},
           {"--reset-now", "--fault", "silence", "--fault", "reply:W#2=W?"}}) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(Parse(args, options, error)) << error;
    const std::vector<std::string> written = SimArgumentsOf(options);
    std::vector<const char*> again_args;
    for (const std::string& arg : written) again_args.push_back(arg.c_str());
    SimOptions again;
    ASSERT_TRUE(Parse(again_args, again, error)) << error;
    EXPECT_EQ(again, options) << args[0];
  }
}

}  // namespace
}  // namespace trelvin2::sim
