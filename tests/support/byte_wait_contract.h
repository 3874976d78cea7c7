// The contract of SerialWaitForBytes, written once and run against every link: it returns as soon
// as the bytes asked for wait, or once more than its limit has passed on the clock it is given,
// says how many wait, and takes none of them. Each platform's suite gives a line (a link, an open
// port, the clock the wait counts on, and a peer that plays a script) and runs the table with it.
// Bounds are never early (bar the platform's rounding to whole milliseconds); upward slack is the
// line's: generous on a real line, as the machine is shared and noisy, a millisecond on a virtual
// one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "serial/serial_link.h"
#include "tests/support/peer_script.h"

namespace trelvin2 {

class ByteWaitLine {
 public:
  virtual ~ByteWaitLine() = default;
  virtual SerialLink& link() = 0;
  // An open port at 19200 baud, 0 when it did not open.
  virtual PortHandle port() = 0;
  // The clock the wait counts its limit on.
  virtual Clock& clock() = 0;
  // The peer starts the script now; false when it could not be told.
  virtual bool Play(const std::vector<PeerEvent>& script) = 0;
  // The time the test measures the wait on, in ms from any start.
  virtual double NowMs() = 0;
  // How far early a limit may end through the platform's rounding.
  virtual int rounding_ms() const { return 0; }
  // How far late a wait may end.
  virtual int slack_ms() const = 0;
};

struct ByteWaitCase {
  const char* name;
  std::int32_t count;
  std::int32_t limit_ms;
  std::vector<PeerEvent> script;
  bool queued_before;  // the script's bytes wait before the wait begins
  int min_waiting, max_waiting;
  int min_ms;  // the moment that must end the wait, never before
  int max_ms;  // before the slack
};

inline constexpr int kByteWaitSettleMs = 2000;  // for bytes to reach the queue before a wait

inline std::vector<ByteWaitCase> ByteWaitCases() {
  return {
      // The limit counts on the clock's whole ticks: more than 20 ms is the 21st tick.
      {"NothingComingEndsPastTheLimit", 2, 20, {}, false, 0, 0, 20, 21},
      {"BytesAlreadyWaitingEndItAtOnce", 2, 20, {{0, "A!"}}, true, 2, 2, 0, 0},
      {"AnAnswerEndsItWhenItComes", 2, 500, {{60, "A!"}}, false, 2, 2, 60, 60},
      // A wait that woke for the first byte and took it as enough would end at once.
      {"OneByteOfTwoKeepsItWaiting", 2, 500, {{0, "A"}, {80, "!"}}, false, 2, 2, 80, 80},
      {"TooFewBytesEndItPastTheLimit", 2, 100, {{0, "A"}}, false, 1, 1, 100, 101},
      {"MoreThanAskedForCountWhole", 2, 500, {{40, "A!x"}}, false, 2, 3, 40, 40},
      {"ACountOfZeroEndsItAtOnce", 0, 500, {}, false, 0, 0, 0, 0},
  };
}

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const ByteWaitCase& c, std::ostream* os) { *os << c.name; }
inline std::string ByteWaitCaseName(const ::testing::TestParamInfo<ByteWaitCase>& info) {
  return info.param.name;
}

inline void CheckWaitEndsWithTheBytesOrPastTheLimit(ByteWaitLine& line, const ByteWaitCase& c) {
  const PortHandle port = line.port();
  ASSERT_NE(port, 0);
  SerialLink& link = line.link();
  if (c.queued_before) {
    ASSERT_TRUE(line.Play(c.script));
    const double until = line.NowMs() + kByteWaitSettleMs;
    while (link.SerialBytesWaiting(port) < c.min_waiting && line.NowMs() < until) {
      line.clock().Pause(1);
    }
  }
  // Timed from before the peer gets its script, so that neither the peer's bytes nor the wait
  // can begin before the clock does: a wait that ends early cannot hide in the measurement.
  const double began = line.NowMs();
  if (!c.queued_before) {
    ASSERT_TRUE(line.Play(c.script));
  }
  const std::int32_t waiting = link.SerialWaitForBytes(port, c.count, c.limit_ms, line.clock());
  const double took = line.NowMs() - began;

  EXPECT_GE(waiting, c.min_waiting);
  EXPECT_LE(waiting, c.max_waiting);
  EXPECT_GE(took, c.min_ms - line.rounding_ms());
  EXPECT_LE(took, c.max_ms + line.slack_ms());
  // The wait reads nothing: what it counted is still there for the read that follows.
  EXPECT_GE(link.SerialBytesWaiting(port), waiting);
  if (waiting > 0 && !c.script.empty()) {
    std::uint8_t first = 0;
    EXPECT_NE(link.SerialRead(port, &first, 1), 0);
    EXPECT_EQ(first, static_cast<std::uint8_t>(c.script.front().bytes.front()));
  }
}

}  // namespace trelvin2
