// The contract of SerialRead's time limits, written once and run against every link: 100 ms
// after the last byte, 100 + 10 x N ms in all, whichever runs out first. Each platform's suite
// gives a line (a link, an open port and a peer that plays a script) and runs the table with it.
// Bounds are never early (bar the platform's rounding to whole milliseconds); upward slack is
// generous, as the machine is shared and noisy. Where an upper bound alone could not tell two
// behaviours apart, the number of bytes read does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "serial/serial_link.h"
#include "tests/support/peer_script.h"

namespace trelvin2 {

class ReadLimitLine {
 public:
  virtual ~ReadLimitLine() = default;
  virtual SerialLink& link() = 0;
  // An open port at 19200 baud, 0 when it did not open.
  virtual PortHandle port() = 0;
  // The peer starts the script now; false when it could not be told.
  virtual bool Play(const std::vector<PeerEvent>& script) = 0;
  // How far early a limit may end through the platform's rounding.
  virtual int rounding_ms() const { return 0; }
};

struct ReadLimitCase {
  const char* name;
  int length;
  std::vector<PeerEvent> script;
  int min_received, max_received;  // a range where the peer's timing decides the count
  int min_ms;                      // the limit that must end the read, never before
  int max_ms;                      // before the slack
  int result = 1;
};

inline constexpr int kReadSlackMs = 150;  // scheduling noise of a loaded 2-core machine, upward
inline constexpr std::uint8_t kUntouched = 0xEE;  // a value the peer never sends

inline std::vector<ReadLimitCase> ReadLimitCases() {
  return {
      {"NoDataEndsAtTheTotalLimit", 10, {}, 0, 0, 200, 200},
      {"AllAtOnceReturnsAtOnce", 10, {{0, "0123456789"}}, 10, 10, 0, 20},
      {"TrickleOfAllAskedForReturnsWithTheLast", 5, ByteEvery(20, 5), 5, 5, 80, 80},
      {"TrickleOfFewerEndsAnIntervalAfterTheLast", 10, ByteEvery(20, 5), 5, 5, 180, 180},
      {"GapLongerThanTheIntervalEndsTheRead", 10, {{0, "abc"}, {150, "def"}}, 3, 3, 100, 100},
      {"GapShorterThanTheIntervalKeepsReading", 10, {{0, "abc"}, {80, "def"}}, 6, 6, 180, 180},
      // The interval never runs out here, so only the total limit (150 ms, 1100 ms) can end the
      // read; a read that forgot the total once it had bytes ran to about 1550 ms.
      {"TotalLimitEndsAShortReadWhileBytesKeepComing", 5, ByteEvery(50, 5), 3, 4, 150, 150},
      {"TotalLimitEndsALongReadWhileBytesKeepComing", 100, ByteEvery(50, 100), 21, 23, 1100, 1100},
  };
}

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const ReadLimitCase& c, std::ostream* os) { *os << c.name; }
inline std::string ReadLimitCaseName(const ::testing::TestParamInfo<ReadLimitCase>& info) {
  return info.param.name;
}

inline void CheckReadEndsWhenTheFirstLimitRunsOut(ReadLimitLine& line, const ReadLimitCase& c) {
  const PortHandle port = line.port();
  ASSERT_NE(port, 0);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.length), kUntouched);
  // Timed from before the peer gets its script, so that neither the peer's bytes nor the read can
  // begin before the clock does: a read that ends early cannot hide in the measurement.
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(line.Play(c.script));
  const int result = line.link().SerialRead(port, buffer.data(), c.length);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;

  const auto received =
      std::count_if(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b != kUntouched; });
  EXPECT_EQ(result, c.result);
  EXPECT_GE(received, c.min_received);
  EXPECT_LE(received, c.max_received);
  // Received bytes fill the buffer from the start.
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + received,
                          [](std::uint8_t b) { return b != kUntouched; }));
  EXPECT_GE(took.count(), c.min_ms - line.rounding_ms());
  EXPECT_LE(took.count(), c.max_ms + kReadSlackMs);
}

// One byte asked for and nothing arriving: 110 ms, and the buffer as it was.
inline void CheckOneByteWithNothingArriving(ReadLimitLine& line) {
  const PortHandle port = line.port();
  ASSERT_NE(port, 0);
  std::array<std::uint8_t, 2> buffer{0x5A, 0xA5};
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(line.link().SerialRead(port, buffer.data(), 1), 1);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took.count(), 110 - line.rounding_ms());
  EXPECT_LE(took.count(), 110 + kReadSlackMs);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 2>{0x5A, 0xA5}));
}

}  // namespace trelvin2
