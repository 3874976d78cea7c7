// Whose controlling terminal a tty is, read from a /proc of our own making: every terminal and
// its session from one walk, and an answer never older than the question, also when many threads
// ask at once and share the walks (a station opening all its ports).
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "serial/posix/device_users.h"
#include "tests/pty/temp_dir.h"

namespace trelvin2 {
namespace {

namespace fs = std::filesystem;

// The kernel's tty_nr of a device: minor bits 0-7 and 20-31, major bits 8-19.
long TtyNr(unsigned major_number, unsigned minor_number) {
  return static_cast<long>((minor_number & 0xff) | (major_number << 8) |
                           ((minor_number & ~0xffu) << 12));
}

class FakeProc {
 public:
  // A process with this command name, session and tty_nr, as the kernel writes its stat line.
  void Add(int pid, const std::string& name, long session, long tty_nr) {
    const std::string folder = dir_ / std::to_string(pid);
    fs::create_directories(folder);
    std::ofstream(folder + "/stat") << pid << " (" << name << ") S 1 " << pid << ' ' << session
                                    << ' ' << tty_nr << " -1 4194560 0 0 0 0 0 0 0 0 20 0 1\n";
  }
  void Remove(int pid) { fs::remove_all(dir_ / std::to_string(pid)); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

TEST(ControllingSessions, EveryTerminalWithItsSessionFromOneWalk) {
  FakeProc proc;
  proc.Add(100, "bash", 100, TtyNr(136, 3));      // a shell on /dev/pts/3
  proc.Add(101, "vi", 100, TtyNr(136, 3));        // in the same session
  proc.Add(200, "agetty", 200, TtyNr(4, 64));     // a getty on ttyS0
  proc.Add(300, "a) b (c", 0, TtyNr(136, 300));   // no session given: the process stands for it
  proc.Add(400, "cron", 400, 0);                  // no terminal at all
  fs::create_directories(proc.path() + "/self");  // not a process
  std::ofstream(proc.path() + "/locks") << "";

  const SessionsByTerminal sessions = ControllingSessions(proc.path());
  const SessionsByTerminal expected{
      {makedev(136, 3), 100}, {makedev(4, 64), 200}, {makedev(136, 300), 300}};
  EXPECT_EQ(sessions, expected);
  EXPECT_EQ(ControllingSessionOf(makedev(4, 64), proc.path()), 200);
  EXPECT_EQ(ControllingSessionOf(makedev(188, 0), proc.path()), 0);  // ttyUSB0: no one's
}

// Nothing is kept from one question to the next: a session that came or went is seen.
TEST(ControllingSessions, ASessionThatCameOrWentBeforeTheQuestionIsSeen) {
  FakeProc proc;
  const dev_t usb0 = makedev(188, 0);
  EXPECT_EQ(ControllingSessionOf(usb0, proc.path()), 0);
  proc.Add(500, "getty", 500, TtyNr(188, 0));
  EXPECT_EQ(ControllingSessionOf(usb0, proc.path()), 500);
  proc.Remove(500);
  EXPECT_EQ(ControllingSessionOf(usb0, proc.path()), 0);
}

// Each thread makes its own session and then asks: a walk shared with the others must have begun
// after that, or the thread would be told its terminal is no one's.
TEST(ControllingSessions, ThreadsAskingAtOnceEachSeeWhatCameBeforeTheyAsked) {
  constexpr int kThreads = 16;
  constexpr int kRounds = 20;
  FakeProc proc;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> answers(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        const int pid = 1000 + round * kThreads + i;
        proc.Add(pid, "getty", pid, TtyNr(136, static_cast<unsigned>(pid)));
        answers[i] = ControllingSessionOf(makedev(136, static_cast<unsigned>(pid)), proc.path());
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(answers[i], 1000 + round * kThreads + i) << "round " << round << ", thread " << i;
    }
  }
}

}  // namespace
}  // namespace trelvin2
