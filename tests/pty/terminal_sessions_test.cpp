// Whose controlling terminal a line is, for a station's ports: one walk through /proc answers
// every port's open, and finds the session that holds any one of them.
#include "serial/posix/terminal_sessions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "serial/posix/device_users.h"
#include "serial/posix/port_check.h"
#include "serial/posix/posix_serial_link.h"
#include "tests/pty/pty_pair.h"
#include "tests/pty/temp_dir.h"
#include "tests/pty/terminal_session.h"

namespace trelvin2 {
namespace {

constexpr const char* kLoaderMode = "com1:19200,n,8,1";

// What the kernel writes as tty_nr for a device: minor bits 0-7, major bits 8-19, minor bits
// 8-19 at 20-31.
long TtyNr(unsigned major_number, unsigned minor_number) {
  return static_cast<long>((minor_number & 0xffu) | (major_number << 8) |
                           ((minor_number & 0xfff00u) << 12));
}

struct StatCase {
  const char* name;
  std::string stat;  // the process's /proc/<pid>/stat, as PID 100 in the fake folder
  dev_t tty;         // asked for
  pid_t session;     // expected
};
void PrintTo(const StatCase& c, std::ostream* os) { *os << c.name; }

std::string Stat(const std::string& command, long session, long tty_nr) {
  return "100 (" + command + ") S 1 100 " + std::to_string(session) + " " + std::to_string(tty_nr) +
         " 100 4194304 0 0 0 0\n";
}

// clang-format off
const StatCase kStatCases[] = {
  {"SessionLeadersTerminal",   Stat("agetty", 100, TtyNr(4, 64)),      makedev(4, 64),   100},
  {"AMembersTerminalNamesItsLeader", Stat("sh", 42, TtyNr(136, 3)),    makedev(136, 3),  42},
  {"NoSessionNamesTheProcess", Stat("sh", 0, TtyNr(136, 3)),           makedev(136, 3),  100},
  {"AMinorAbove255",           Stat("sh", 42, TtyNr(136, 300)),        makedev(136, 300), 42},
  {"OnlyItsLowMinorBitsAlike", Stat("sh", 42, TtyNr(136, 300)),        makedev(136, 44), 0},
  {"NoTerminal",               Stat("cron", 100, 0),                   makedev(0, 0),    0},
  {"ACommandNameWithParentheses", Stat("a) S 1 1 7 34817 (", 42, TtyNr(136, 3)),
                                                                       makedev(136, 3),  42},
  {"AnotherTerminal",          Stat("sh", 42, TtyNr(136, 3)),          makedev(136, 4),  0},
};
// clang-format on

class ProcStat : public ::testing::TestWithParam<StatCase> {};

TEST_P(ProcStat, TheWalkOfAllTerminalsAgreesWithTheSearchForOne) {
  const StatCase& c = GetParam();
  TempDir proc;
  std::filesystem::create_directory(proc.path() + "/100");
  std::ofstream(proc.path() + "/100/stat") << c.stat;
  std::filesystem::create_directory(proc.path() + "/self");  // no process's folder

  const std::vector<pid_t> expected =
      c.session == 0 ? std::vector<pid_t>() : std::vector<pid_t>{c.session};
  EXPECT_EQ(ControllingSessionsOf(c.tty, proc.path()), expected);
  TerminalSessions shared(proc.path());
  EXPECT_EQ(shared.SessionsOf(c.tty), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcStat, ::testing::ValuesIn(kStatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A station of four ptys, each its own link, the third some session's terminal.
class StationOpens : public ::testing::Test {
 public:
  static constexpr int kPorts = 4;
  static constexpr int kTerminal = 2;

  void SetUp() override {
    for (int i = 0; i < kPorts; ++i) {
      ptys.push_back(std::make_unique<PtyPair>());
      ASSERT_TRUE(ptys.back()->ok());
    }
  }

  ::testing::AssertionResult StartSession() {
    session = std::make_unique<TerminalSession>(ptys[kTerminal]->slave_path());
    if (session->started()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no session took the pty as its terminal";
  }

  // Opens ports from to before `to` through links that share sessions; true for each offered.
  std::vector<bool> Open(TerminalSessions& sessions, int from, int to) {
    std::vector<bool> offered;
    for (int i = from; i < to; ++i) {
      const PtyPair& pty = *ptys[static_cast<std::size_t>(i)];
      links.push_back(std::make_unique<PosixSerialLink>(pty.device_dir(), pty.lock_dir()));
      links.back()->ShareTerminalSessions(sessions);
      const PortHandle port = links.back()->SerialOpen(kLoaderMode, 0, 1024, 1024);
      offered.push_back(port != 0);
      if (port == 0) refusal = links.back()->LastRefusal();
    }
    return offered;
  }

  std::vector<std::unique_ptr<PtyPair>> ptys;
  std::unique_ptr<TerminalSession> session;
  std::vector<std::unique_ptr<PosixSerialLink>> links;
  PortCheck refusal;
};

TEST_F(StationOpens, OneWalkFindsTheTerminalAmongAllThePorts) {
  ASSERT_TRUE(StartSession());
  TerminalSessions sessions;
  EXPECT_EQ(Open(sessions, 0, kPorts), (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(refusal.verdict, PortVerdict::kTerminal);
  EXPECT_EQ(refusal.holder, session->pid());
  EXPECT_EQ(DescribePortCheck(refusal), ptys[kTerminal]->slave_path() +
                                            " ist das Terminal einer Sitzung von Prozess " +
                                            std::to_string(session->pid()));
  EXPECT_EQ(ptys[kTerminal]->ReadMaster(1, 50), "") << "nothing was written to the terminal";
  EXPECT_EQ(sessions.Walks(), 1) << "each port walked through /proc on its own";
}

// A session that takes a line after the walk is found by the next open once the walk has aged
// past its life (here at once).
TEST_F(StationOpens, AWalkOlderThanItsLifeIsTakenAgain) {
  TerminalSessions sessions("/proc", std::chrono::milliseconds(0));
  EXPECT_EQ(Open(sessions, 0, kTerminal), (std::vector<bool>{true, true}));
  ASSERT_TRUE(StartSession());
  EXPECT_EQ(Open(sessions, kTerminal, kPorts), (std::vector<bool>{false, true}));
  EXPECT_EQ(refusal.verdict, PortVerdict::kTerminal);
  EXPECT_EQ(refusal.holder, session->pid());
  EXPECT_EQ(sessions.Walks(), kPorts);
}

// A pty's number is one line only within its devpts instance: a chroot's or container's own
// /dev/pts/N shares it with the host's. A session whose terminal has the pty's number holds it
// when its leader has this very node open, or when its descriptors cannot be read.
struct InstanceCase {
  const char* name;
  const char* leaders_fd;  // what the session leader's descriptor 0 is: "pty", "other", nullptr
  bool refused;
};
void PrintTo(const InstanceCase& c, std::ostream* os) { *os << c.name; }

class PtyOfASession : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(PtyOfASession, IsItsTerminalOnlyInItsOwnInstance) {
  const InstanceCase& c = GetParam();
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  struct stat node {};
  ASSERT_EQ(stat(pty.slave_path().c_str(), &node), 0);
  TempDir proc;
  const std::string leader = proc.path() + "/42";
  std::filesystem::create_directory(leader);
  std::ofstream(leader + "/stat") << Stat("dpkg", 42,
                                          TtyNr(major(node.st_rdev), minor(node.st_rdev)));
  if (c.leaders_fd != nullptr) {
    std::filesystem::create_directory(leader + "/fd");
    const std::string other = proc.path() + "/another-instances-pts-line";
    std::ofstream(other) << "";
    std::filesystem::create_symlink(std::string(c.leaders_fd) == "pty" ? pty.slave_path() : other,
                                    leader + "/fd/0");
  }

  for (const bool shared : {false, true}) {
    TerminalSessions sessions(proc.path());
    const PortCheck check = CheckHoldersByName(pty.slave_path(), pty.slave_path(), pty.lock_dir(),
                                               proc.path(), false, shared ? &sessions : nullptr);
    EXPECT_EQ(check.verdict, c.refused ? PortVerdict::kTerminal : PortVerdict::kFree)
        << (shared ? "through the station's walk" : "through the port's own walk");
    EXPECT_EQ(check.holder, c.refused ? 42 : 0);
  }
}

// clang-format off
const InstanceCase kInstanceCases[] = {
  {"TheLeaderHasThisNodeOpen",        "pty",   true},
  {"TheLeadersLineIsAnotherInstances", "other", false},
  {"TheLeadersDescriptorsAreNotOurs", nullptr, true},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Cases, PtyOfASession, ::testing::ValuesIn(kInstanceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
