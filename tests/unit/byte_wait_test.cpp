// SerialWaitForBytes on the virtual clock: the byte-wait contract's table against the scripted
// link, whose wait is the seam's own (asking in a loop, each question costing its virtual
// microseconds); and that the loader and the trace hand every acknowledgement's wait to the link
// underneath, so that a platform's sleeping wait is the one that runs.
#include <gtest/gtest.h>

#include <sstream>

#include "loader/loader_link.h"
#include "serial/traced_link.h"
#include "tests/support/byte_wait_contract.h"
#include "tests/support/scripted_link.h"

namespace trelvin2 {
namespace {

class VirtualByteWaitLine : public ByteWaitLine {
 public:
  SerialLink& link() override { return link_; }
  PortHandle port() override { return 1; }
  Clock& clock() override { return clock_; }
  bool Play(const std::vector<PeerEvent>& script) override {
    for (const PeerEvent& event : script) {
      if (event.hang_up) return false;
      link_.ArriveInUs(static_cast<std::uint64_t>(event.at_ms) * 1000, event.bytes);
    }
    return true;
  }
  double NowMs() override { return static_cast<double>(clock_.NowUs()) / 1000.0; }
  // Exact but for the few microseconds each question costs.
  int slack_ms() const override { return 1; }

 private:
  VirtualClock clock_;
  ScriptedLink link_{clock_};
};

class VirtualByteWait : public ::testing::TestWithParam<ByteWaitCase> {};

TEST_P(VirtualByteWait, EndsWithTheBytesOrPastTheLimit) {
  VirtualByteWaitLine line;
  CheckWaitEndsWithTheBytesOrPastTheLimit(line, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, VirtualByteWait, ::testing::ValuesIn(ByteWaitCases()),
                         ByteWaitCaseName);

// A link that can sleep: it records the waits it is asked for and answers at once.
class SleepingLink : public ScriptedLink {
 public:
  using ScriptedLink::ScriptedLink;
  struct Wait {
    std::int32_t count;
    std::int32_t limit_ms;
  };
  std::int32_t SerialBytesWaiting(PortHandle port) override {
    ++questions;
    return ScriptedLink::SerialBytesWaiting(port);
  }
  std::int32_t SerialWaitForBytes(PortHandle port, std::int32_t count, std::int32_t limit_ms,
                                  Clock&) override {
    waits.push_back({count, limit_ms});
    return ScriptedLink::SerialBytesWaiting(port);
  }
  std::vector<Wait> waits;
  int questions = 0;
};

TEST(ByteWaitHandOver, AnAcknowledgementIsOneWaitOfTheLinkThroughTheTrace) {
  VirtualClock clock;
  SleepingLink link(clock);
  std::ostringstream trace;
  TracedLink traced(link, clock, trace);
  OpenPort port{traced, 1, clock};
  link.ArriveAtUs(0, "A!");
  EXPECT_TRUE(ExpectAck(port, 'A'));
  ASSERT_EQ(link.waits.size(), 1u);
  EXPECT_EQ(link.waits[0].count, kAckLength);
  EXPECT_EQ(link.waits[0].limit_ms, kAckWaitMs);
  // The two reads' own look at the queue (the trace's) is all; nothing asks in a loop.
  EXPECT_LE(link.questions, 2);
}

}  // namespace
}  // namespace trelvin2
