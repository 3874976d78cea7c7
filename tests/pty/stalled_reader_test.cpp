// A machine that stalls (the reading thread not running for tens of milliseconds) must not cost a
// byte that came in time: past its limit, a read looks at the line once more before it reports
// the limit run out. A byte that really comes after the limit still misses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "serial/posix/posix_serial_link.h"
#include "serial/posix/timed_wait.h"
#include "tests/pty/pty_pair.h"

namespace trelvin2 {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Only a hang takes this long: every wait below is for an event, not for a moment.
constexpr auto kHang = std::chrono::seconds(10);
// A one-byte read's limit.
constexpr auto kOneByteLimit =
    milliseconds(kReadTotalTimeoutConstantMs + kReadTotalTimeoutMultiplierMs);

// A process's state as /proc shows it: 'S' while it sleeps in a wait, 'T' once it is stopped.
char StateOf(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return '?';
  char stat[512];
  const ssize_t got = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (got <= 0) return '?';
  stat[got] = '\0';
  const char* name_end = std::strrchr(stat, ')');  // the name in parentheses may hold anything
  return name_end != nullptr && name_end[1] == ' ' ? name_end[2] : '?';
}

bool AwaitState(pid_t pid, char state) {
  const auto give_up = steady_clock::now() + kHang;
  while (StateOf(pid) != state) {
    if (steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// The seam at the heart of it: the deadline passed while the thread was away, and the byte is
// there. Looking once more finds it; with nothing there the limit has run out, at once.
TEST(StalledReader, WaitPastItsDeadlineLooksAtTheLineOnceMore) {
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  const auto long_past = steady_clock::now() - milliseconds(50);

  // Ends at once rather than waiting on: only a hang reaches the bound.
  const auto before = steady_clock::now();
  EXPECT_EQ(WaitForPoll(line[0], POLLIN, long_past), PollWait::kTimedOut);
  EXPECT_LT(steady_clock::now() - before, kHang);

  ASSERT_EQ(write(line[1], "A", 1), 1);
  EXPECT_EQ(WaitForPoll(line[0], POLLIN, long_past), PollWait::kReady);
  close(line[0]);
  close(line[1]);
}

struct StallCase {
  const char* name;
  bool stopped_across_the_limit;  // the byte comes while the reader is stopped past its limit
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StalledReaderTable : public ::testing::TestWithParam<StallCase> {};

// A helper process plays the peer. It acts on what it sees of the reader, never on a schedule:
// once the reader sleeps in its one-byte read it sends the byte, or first stops the reader with
// SIGSTOP, sends the byte while it is stopped, lets the read's limit pass and only then lets it
// go on with SIGCONT. A reader stopped while it sleeps in its wait is safe in any case (the kernel
// looks at the line again when it resumes); one stopped between its read and its look at the
// clock is what the seam test above stands for, as no signal can be aimed at that moment.
TEST_P(StalledReaderTable, OneByteReadGetsTheByteThatCameInTime) {
  const StallCase& c = GetParam();
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  PosixSerialLink link(pty.device_dir(), pty.lock_dir());
  const PortHandle port = link.SerialOpen("com1:19200,n,8,1", 0, 1024, 1024);
  ASSERT_NE(port, 0);

  const pid_t reader = getpid();
  const pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    if (!AwaitState(reader, 'S')) _exit(2);
    const auto read_waits = steady_clock::now();  // the read began before this
    if (c.stopped_across_the_limit) {
      kill(reader, SIGSTOP);
      if (!AwaitState(reader, 'T')) _exit(3);
    }
    const bool sent = write(pty.master(), "A", 1) == 1;
    if (c.stopped_across_the_limit) {
      std::this_thread::sleep_until(read_waits + 2 * kOneByteLimit);
      kill(reader, SIGCONT);
    }
    _exit(sent ? 0 : 1);
  }

  const auto start = steady_clock::now();
  std::uint8_t byte = 0;
  const int result = link.SerialRead(port, &byte, 1);
  const auto took = steady_clock::now() - start;
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper's status " << status;

  EXPECT_EQ(result, 1);
  EXPECT_EQ(byte, 'A');
  EXPECT_EQ(link.SerialBytesWaiting(port), 0);
  if (c.stopped_across_the_limit) {
    EXPECT_GT(took, kOneByteLimit);  // the case is what it says: the limit passed meanwhile
  }
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledReaderTable,
                         ::testing::Values(StallCase{"ByteWhileTheReadWaits", false},
                                           StallCase{"ByteWhileTheReaderIsStoppedAcrossItsLimit",
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A byte that really comes after the limit misses the read, and stays queued for the next one.
TEST(StalledReader, ByteAfterTheReadEndedStaysForTheNextRead) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  PosixSerialLink link(pty.device_dir(), pty.lock_dir());
  const PortHandle port = link.SerialOpen("com1:19200,n,8,1", 0, 1024, 1024);
  ASSERT_NE(port, 0);

  std::uint8_t byte = 0;
  EXPECT_EQ(link.SerialRead(port, &byte, 1), 1);
  EXPECT_EQ(byte, 0);
  ASSERT_EQ(write(pty.master(), "A", 1), 1);
  const auto give_up = steady_clock::now() + kHang;
  while (link.SerialBytesWaiting(port) == 0 && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(link.SerialBytesWaiting(port), 1);
  EXPECT_EQ(link.SerialRead(port, &byte, 1), 1);
  EXPECT_EQ(byte, 'A');
}

}  // namespace
}  // namespace trelvin2
