// --trace: every byte both ways with its millisecond time; the update behind it runs unchanged.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/cli/exit_status.h"
#include "tests/cli/cli_fixture.h"
#include "tests/scenario/scenario_setup.h"

namespace trelvin2 {
namespace {

// Keeps the lines of one direction, cut to what follows the time: the time takes columns 0 to 9
// and column 11 holds the direction, so "         0 > 44 D" gives "44 D" for '>'; note lines with
// '#' there and lines of 11 characters or fewer are dropped.
std::vector<std::string> ByteLines(const std::string& trace, char direction) {
  std::vector<std::string> lines;
  for (const auto& line : CliFixture::Lines(trace)) {
    if (line.size() > 11 && line[11] == direction) lines.push_back(line.substr(13));
  }
  return lines;
}

TEST(Trace, EveryByteBothWaysWithItsTime) {
  CliFixture cli;
  EXPECT_EQ(cli.Run({"--port", "com1", "--baud", "19200", "--trace", "t.txt"}), kExitSuccess);
  const std::string trace = cli.trace.str();
  const auto lines = CliFixture::Lines(trace);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "         0 # open com1");
  EXPECT_EQ(lines[1], "         0 # Einheit 1");
  EXPECT_EQ(lines[2], "         0 > 44 D");

  const auto sent = ByteLines(trace, '>');
  const auto received = ByteLines(trace, '<');
  EXPECT_EQ(sent.size(), 52u);
  EXPECT_EQ(sent.back(), "53 S");
  // 5 + 2 + 2 + 2 + 18 = 29 received lines in all.
  EXPECT_EQ(received.size(), 5u + 2 + 2 + 2 + 3 * 6);
  EXPECT_EQ(received.front(), "4C L");
  // The connect reply is read after the connect wait, at the first tick past 1000 ms.
  EXPECT_EQ(lines[3].substr(0, 10), "      1001");
  // rfind from position 0 matches only at the start, so this checks that the first firmware line
  // begins with that text.
  EXPECT_EQ(cli.line.FirmwareLines()[0].rfind("firmware: 19200 baud 8N1 ", 0), 0u);
}

TEST(Trace, AReplyThatDoesNotComeShowsAsMissing) {
  CliFixture cli(1, [](int) { return ScenarioOf({"late:C=1000"}); });
  EXPECT_EQ(cli.Run({"--port", "com1", "--trace", "t.txt"}), kExitEraseRefused);
  const auto received = ByteLines(cli.trace.str(), '<');
  ASSERT_GE(received.size(), 2u);
  // A byte that never came is traced as "--", so the last two received entries both stand for
  // missing bytes.
  EXPECT_EQ(received[received.size() - 2], "--");
  EXPECT_EQ(received.back(), "--");
}

}  // namespace
}  // namespace trelvin2
