// SerialWaitForBytes on a pty: the byte-wait contract's table, and that the wait sleeps: the
// loader waits for every acknowledgement this way, and a wait that asked in a loop would hold a
// core for all of it.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>

#include "clock/posix/system_clock.h"
#include "serial/posix/posix_serial_link.h"
#include "tests/pty/scripted_peer.h"
#include "tests/support/byte_wait_contract.h"
#include "tests/support/read_limit_contract.h"

namespace trelvin2 {
namespace {

class PtyByteWaitLine : public ByteWaitLine {
 public:
  SerialLink& link() override { return link_; }
  PortHandle port() override { return port_; }
  Clock& clock() override { return clock_; }
  bool Play(const std::vector<PeerEvent>& script) override {
    peer_.emplace(pty_, script);
    return true;
  }
  double NowMs() override {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int slack_ms() const override { return kReadSlackMs; }

 private:
  PtyPair pty_;
  PosixSerialLink link_{pty_.device_dir(), pty_.lock_dir()};
  SystemClock clock_;
  PortHandle port_ = pty_.ok() ? link_.SerialOpen("com1:19200,n,8,1", 0, 1024, 1024) : 0;
  std::optional<ScriptedPeer> peer_;  // stops before the pty goes
};

class PtyByteWait : public ::testing::TestWithParam<ByteWaitCase> {};

TEST_P(PtyByteWait, EndsWithTheBytesOrPastTheLimit) {
  PtyByteWaitLine line;
  CheckWaitEndsWithTheBytesOrPastTheLimit(line, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, PtyByteWait, ::testing::ValuesIn(ByteWaitCases()),
                         ByteWaitCaseName);

double ThreadCpuMs() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1000.0 + static_cast<double>(used.tv_nsec) / 1e6;
}

// Over 600 ms of waiting (one byte of two at once and the other 300 ms later, then a wait that
// only its limit ends) a wait that asked in a loop would spend hundreds of milliseconds of the
// processor even on a busy machine; a sleeping one wakes a few times.
TEST(PtyByteWaitCost, SleepsWhileItWaits) {
  PtyByteWaitLine line;
  ASSERT_NE(line.port(), 0);
  const double cpu_before = ThreadCpuMs();
  ASSERT_TRUE(line.Play({{0, "A"}, {300, "!"}}));
  EXPECT_EQ(line.link().SerialWaitForBytes(line.port(), 2, 1000, line.clock()), 2);
  EXPECT_EQ(line.link().SerialWaitForBytes(line.port(), 3, 300, line.clock()), 2);
  EXPECT_LT(ThreadCpuMs() - cpu_before, 60.0);
}

// A line whose far end hung up reports that at once and for good; the wait must still sleep out
// its limit rather than wake for that report again and again.
TEST(PtyByteWaitCost, SleepsOnAHungUpLine) {
  PtyByteWaitLine line;
  ASSERT_NE(line.port(), 0);
  ASSERT_TRUE(line.Play({{0, "", true}}));
  line.clock().Pause(50);
  const double cpu_before = ThreadCpuMs();
  const double began = line.NowMs();
  EXPECT_EQ(line.link().SerialWaitForBytes(line.port(), 2, 300, line.clock()), 0);
  EXPECT_GE(line.NowMs() - began, 300.0);
  EXPECT_LT(ThreadCpuMs() - cpu_before, 60.0);
}

}  // namespace
}  // namespace trelvin2
