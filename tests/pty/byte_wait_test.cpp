// SerialWaitForBytes on a pty: the byte-wait contract's table, and that the wait sleeps: the
// loader waits for every acknowledgement this way, and a wait that asked in a loop would hold a
// core for all of it. Both hold for a port that the system gives no epoll watch too (a process at
// its descriptor limit): its waits poll the line and still end when the bytes come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

#include "clock/posix/system_clock.h"
#include "serial/posix/posix_serial_link.h"
#include "tests/pty/scripted_peer.h"
#include "tests/support/byte_wait_contract.h"
#include "tests/support/read_limit_contract.h"

namespace trelvin2 {
namespace {

// A link whose ports get the watch a process at its descriptor limit gets: the epoll is made
// under a soft RLIMIT_NOFILE at the lowest free descriptor, so the system refuses it (EMFILE).
class LinkAtItsDescriptorLimit : public PosixSerialLink {
 public:
  using PosixSerialLink::PosixSerialLink;

 protected:
  ArrivalWatch WatchArrivals(int fd) override {
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    const int lowest_free = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lowest_free < 0) return ArrivalWatch(fd);
    close(lowest_free);
    rlimit at_limit = before;
    at_limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &at_limit);
    ArrivalWatch watch(fd);
    setrlimit(RLIMIT_NOFILE, &before);
    return watch;
  }
};

enum class Watch { kEpoll, kRefused };
void PrintTo(Watch watch, std::ostream* os) {
  *os << (watch == Watch::kEpoll ? "Epoll" : "Refused");
}

class PtyByteWaitLine : public ByteWaitLine {
 public:
  explicit PtyByteWaitLine(Watch watch = Watch::kEpoll)
      : link_(watch == Watch::kEpoll
                  ? std::make_unique<PosixSerialLink>(pty_.device_dir(), pty_.lock_dir())
                  : std::make_unique<LinkAtItsDescriptorLimit>(pty_.device_dir(), pty_.lock_dir())),
        port_(pty_.ok() ? link_->SerialOpen("com1:19200,n,8,1", 0, 1024, 1024) : 0) {}

  SerialLink& link() override { return *link_; }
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
  // The link's fallback, taken once.
  std::optional<PosixSerialLink::WaitFallback> TakeWaitFallback() {
    return link_->TakeWaitFallback();
  }

 private:
  PtyPair pty_;
  std::unique_ptr<PosixSerialLink> link_;
  SystemClock clock_;
  PortHandle port_;
  std::optional<ScriptedPeer> peer_;  // stops before the pty goes
};

class PtyByteWait : public ::testing::TestWithParam<ByteWaitCase> {};

TEST_P(PtyByteWait, EndsWithTheBytesOrPastTheLimit) {
  PtyByteWaitLine line;
  CheckWaitEndsWithTheBytesOrPastTheLimit(line, GetParam());
}

TEST_P(PtyByteWait, EndsWithTheBytesOrPastTheLimitWithoutAnEpollWatch) {
  PtyByteWaitLine line(Watch::kRefused);
  const auto fallback = line.TakeWaitFallback();
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->error, EMFILE);
  CheckWaitEndsWithTheBytesOrPastTheLimit(line, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, PtyByteWait, ::testing::ValuesIn(ByteWaitCases()),
                         ByteWaitCaseName);

TEST(PtyByteWaitFallback, IsToldOnceAndOnlyWhenTaken) {
  PtyByteWaitLine watched;
  EXPECT_FALSE(watched.TakeWaitFallback().has_value());
  PtyByteWaitLine refused(Watch::kRefused);
  const auto fallback = refused.TakeWaitFallback();
  ASSERT_TRUE(fallback.has_value());
  EXPECT_FALSE(fallback->node.empty());
  EXPECT_FALSE(refused.TakeWaitFallback().has_value());
  // A second port of the same link is not told again.
  refused.link().SerialClose(refused.port());
  EXPECT_NE(refused.link().SerialOpen("com1:19200,n,8,1", 0, 1024, 1024), 0);
  EXPECT_FALSE(refused.TakeWaitFallback().has_value());
}

double ThreadCpuMs() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1000.0 + static_cast<double>(used.tv_nsec) / 1e6;
}

class PtyByteWaitCost : public ::testing::TestWithParam<Watch> {};

// Over 600 ms of waiting (one byte of two at once and the other 300 ms later, then a wait that
// only its limit ends) a wait that asked in a loop would spend hundreds of milliseconds of the
// processor even on a busy machine; a sleeping one wakes a few times (a polling one every
// millisecond while a byte waits).
TEST_P(PtyByteWaitCost, SleepsWhileItWaits) {
  PtyByteWaitLine line(GetParam());
  ASSERT_NE(line.port(), 0);
  const double cpu_before = ThreadCpuMs();
  ASSERT_TRUE(line.Play({{0, "A"}, {300, "!"}}));
  EXPECT_EQ(line.link().SerialWaitForBytes(line.port(), 2, 1000, line.clock()), 2);
  EXPECT_EQ(line.link().SerialWaitForBytes(line.port(), 3, 300, line.clock()), 2);
  EXPECT_LT(ThreadCpuMs() - cpu_before, 60.0);
}

// A line whose far end hung up reports that at once and for good; the wait must still sleep out
// its limit rather than wake for that report again and again.
TEST_P(PtyByteWaitCost, SleepsOnAHungUpLine) {
  PtyByteWaitLine line(GetParam());
  ASSERT_NE(line.port(), 0);
  ASSERT_TRUE(line.Play({{0, "", true}}));
  line.clock().Pause(50);
  const double cpu_before = ThreadCpuMs();
  const double began = line.NowMs();
  EXPECT_EQ(line.link().SerialWaitForBytes(line.port(), 2, 300, line.clock()), 0);
  EXPECT_GE(line.NowMs() - began, 300.0);
  EXPECT_LT(ThreadCpuMs() - cpu_before, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Watches, PtyByteWaitCost,
                         ::testing::Values(Watch::kEpoll, Watch::kRefused), [](const auto& info) {
                           return std::string(info.param == Watch::kEpoll ? "Epoll" : "Refused");
                         });

}  // namespace
}  // namespace trelvin2
