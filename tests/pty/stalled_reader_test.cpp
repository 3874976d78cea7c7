// A machine that stalls (the reading thread not running for tens of milliseconds) must not cost a
// byte that came in time: past its limit, a read looks at the line once more before it reports
// the limit run out. A byte that really comes after the limit still misses.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>

#include "serial/posix/posix_serial_link.h"
#include "serial/posix/timed_wait.h"
#include "tests/pty/pty_pair.h"

namespace trelvin2 {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

void SleepUntil(timespec start, int ms) {
  timespec at = start;
  at.tv_sec += ms / 1000;
  at.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
  if (at.tv_nsec >= 1'000'000'000) {
    at.tv_sec += 1;
    at.tv_nsec -= 1'000'000'000;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// The seam at the heart of it: the deadline passed while the thread was away, and the byte is
// there. Looking once more finds it; with nothing there the limit has run out, at once.
TEST(StalledReader, WaitPastItsDeadlineLooksAtTheLineOnceMore) {
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  const auto long_past = steady_clock::now() - milliseconds(50);

  const auto before = steady_clock::now();
  EXPECT_EQ(WaitForPoll(line[0], POLLIN, long_past), PollWait::kTimedOut);
  EXPECT_LT(steady_clock::now() - before, milliseconds(20));  // no waiting past the limit

  ASSERT_EQ(write(line[1], "A", 1), 1);
  EXPECT_EQ(WaitForPoll(line[0], POLLIN, long_past), PollWait::kReady);
  close(line[0]);
  close(line[1]);
}

struct StallCase {
  const char* name;
  int byte_at_ms;    // when the peer sends, from the read's start
  int resume_at_ms;  // the reader is stopped from 20 ms until then; 0: never stopped
  bool byte_read;
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StalledReaderTable : public ::testing::TestWithParam<StallCase> {};

// A one-byte read has 110 ms. A helper process plays the peer and, where the case says so, stops
// this process with SIGSTOP across that limit and lets it go on with SIGCONT. A reader stopped
// while it sleeps in ppoll is safe in any case (the kernel looks at the line again when it
// resumes); one stopped between its read and its look at the clock is what the seam test above
// stands for, as no signal can be aimed at that moment.
TEST_P(StalledReaderTable, OneByteRead) {
  const StallCase& c = GetParam();
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  PosixSerialLink link(pty.device_dir(), pty.lock_dir());
  const PortHandle port = link.SerialOpen("com1:19200,n,8,1", 0, 1024, 1024);
  ASSERT_NE(port, 0);

  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t reader = getpid();
  const pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    constexpr int kStopAtMs = 20;
    if (c.resume_at_ms > 0) {
      SleepUntil(start, kStopAtMs);
      kill(reader, SIGSTOP);
    }
    SleepUntil(start, c.byte_at_ms);
    const bool sent = write(pty.master(), "A", 1) == 1;
    if (c.resume_at_ms > 0) {
      SleepUntil(start, c.resume_at_ms);
      kill(reader, SIGCONT);
    }
    _exit(sent ? 0 : 1);
  }

  std::uint8_t byte = 0;
  const int result = link.SerialRead(port, &byte, 1);
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(result, 1);
  EXPECT_EQ(byte, c.byte_read ? 'A' : 0);
  // A byte that missed the read stays queued for the next one.
  for (int i = 0; i < 100 && !c.byte_read && link.SerialBytesWaiting(port) == 0; ++i) usleep(1000);
  EXPECT_EQ(link.SerialBytesWaiting(port), c.byte_read ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, StalledReaderTable,
    ::testing::Values(StallCase{"ByteInTimeNoStall", 60, 0, true},
                      StallCase{"ByteInTimeReaderStoppedAcrossTheLimit", 60, 250, true},
                      StallCase{"ByteJustBeforeTheLimitReaderStoppedAcrossIt", 100, 250, true},
                      // Nothing stops the reader here: the byte comes after the read has ended.
                      StallCase{"ByteAfterTheLimitMisses", 200, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
