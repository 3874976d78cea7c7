// trelvin2-cli --list-ports --watch against links made and removed in /dev while it runs, as a
// udev rule or a technician makes them: a line for the port that comes and one for the port that
// goes, then Ctrl-C ends it as any interrupt does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/cli/started_process.h"
#include "tests/pty/pty_pair.h"
#include "tests/pty/temp_dir.h"

namespace trelvin2 {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A bound only a hang reaches: the lines come as the links are made.
constexpr milliseconds kLineLimit{10'000};

// The alias made for the test and removed again, whatever happens.
class DevLink {
 public:
  DevLink(const std::string& target, std::string path) : path_(std::move(path)) {
    fs::create_symlink(target, path_);
  }
  ~DevLink() { Remove(); }
  DevLink(const DevLink&) = delete;
  DevLink& operator=(const DevLink&) = delete;
  void Remove() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }

 private:
  std::string path_;
};

struct WatchRow {
  const char* name;
  // Names beyond the ones the other tests link, one a row, so that they may all run at once.
  std::string alias;
  std::vector<std::string> args;
  std::string listed;   // the listing is out once this is
  std::string added;    // the line for the pty linked as alias, before its device
  std::string removed;  // the line for it once the link is gone, before its device
};
void PrintTo(const WatchRow& row, std::ostream* os) { *os << row.name; }

class ListWatch : public ::testing::TestWithParam<WatchRow> {};

TEST_P(ListWatch, PrintsAPortAsItComesAndAsItGoes) {
  const WatchRow& row = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "links in /dev need root";
  if (fs::exists(fs::symlink_status(row.alias))) GTEST_SKIP() << row.alias << " is there already";
  PtyPair pty;
  ASSERT_TRUE(pty.ok());

  StartedProcess::Setup setup;
  setup.args = row.args;
  setup.args.insert(setup.args.begin(), TRELVIN2_CLI_PROGRAM);
  StartedProcess cli(setup);
  ASSERT_TRUE(cli.WaitForText(row.listed, kLineLimit)) << cli.Out() << cli.Err();
  EXPECT_EQ(cli.Out().find(pty.slave_path()), std::string::npos);

  DevLink alias(pty.slave_path(), row.alias);
  ASSERT_TRUE(cli.WaitForText(row.added + pty.slave_path(), kLineLimit)) << cli.Out();
  alias.Remove();
  ASSERT_TRUE(cli.WaitForText(row.removed + pty.slave_path(), kLineLimit)) << cli.Out();

  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(kLineLimit), 130);
  EXPECT_EQ(cli.Err(), "");
}

// A port's line once the watch has told it: what follows its name and node.
std::string StateAfter(const std::string& out, const std::string& start) {
  const std::size_t line = out.rfind(start);
  if (line == std::string::npos) return {};
  std::string rest = out.substr(line + start.size(), out.find('\n', line) - line - start.size());
  rest.erase(0, rest.find_first_not_of(' '));
  return rest;
}

// A port's state changes on its device while the watch runs: the watch tells it with a "~" line.
struct StateRow {
  const char* name;
  std::string alias;  // one a row, beyond the other tests' names
  // What keeps the port from being free until the test lets it go.
  enum Hold { kGroup, kFlock, kLockFile } hold;
  std::string before;  // within the port's first state
  std::string after;
};
void PrintTo(const StateRow& row, std::ostream* os) { *os << row.name; }

class ListWatchState : public ::testing::TestWithParam<StateRow> {};

TEST_P(ListWatchState, TellsTheNewStateOfAPortOnItsDevice) {
  const StateRow& row = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "links in /dev need root";
  if (fs::exists(fs::symlink_status(row.alias))) GTEST_SKIP() << row.alias << " is there already";
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  DevLink alias(pty.slave_path(), row.alias);
  // The holder: another program that keeps the port with a flock() until it closes it, or with
  // a UUCP lock file under the alias's name until it takes the file away; or the node's group,
  // which root passes, so the watch runs as a user outside it.
  int holder = -1;
  const std::string lock_file = "/var/lock/LCK.." + fs::path(row.alias).filename().string();
  if (row.hold == StateRow::kFlock) {
    holder = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  }
  if (row.hold == StateRow::kLockFile) {
    if (fs::exists(fs::symlink_status(lock_file))) GTEST_SKIP() << lock_file << " is there";
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
    std::ofstream(lock_file) << pid;
  }

  StartedProcess::Setup setup;
  setup.args = {TRELVIN2_CLI_PROGRAM, "--list-ports", "--watch"};
  setup.user = row.hold == StateRow::kGroup ? 65534 : 0;
  StartedProcess cli(setup);
  const std::string port = fs::path(row.alias).filename().string() + "  " + pty.slave_path();
  ASSERT_TRUE(cli.WaitForText(port, kLineLimit)) << cli.Out() << cli.Err();
  EXPECT_NE(StateAfter(cli.Out(), port).find(row.before), std::string::npos) << cli.Out();

  switch (row.hold) {
    case StateRow::kGroup:
      fs::permissions(pty.slave_path(), fs::perms::all);  // as udev gives the node its group
      break;
    case StateRow::kFlock:
      close(holder);
      break;
    case StateRow::kLockFile:
      fs::remove(lock_file);
      break;
  }
  ASSERT_TRUE(cli.WaitForText("~ " + port, kLineLimit)) << cli.Out() << cli.Err();
  EXPECT_EQ(StateAfter(cli.Out(), "~ " + port), row.after);
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(kLineLimit), 130);
  EXPECT_EQ(cli.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ListWatchState,
    ::testing::Values(
        // root opens any node: the denial is that of a user outside the node's group.
        StateRow{"PermissionGiven", "/dev/com6", StateRow::kGroup, "kein Zugriff (Rechte fehlen)",
                 "frei"},
        StateRow{"FlockLetGo", "/dev/com4", StateRow::kFlock, "ist belegt: gesperrt (flock)",
                 "frei"},
        StateRow{"LockFileTakenAway", "/dev/com3", StateRow::kLockFile,
                 "ist belegt: Sperrdatei /var/lock/LCK..com3", "frei"}),
    [](const auto& info) { return std::string(info.param.name); });

// A name that leads outside the device folder to a virtual port that is not there yet: the watch
// follows the way and tells the port once it comes.
TEST(ListWatch, TellsAnAliasWhoseTargetOutsideTheDeviceFolderComesLater) {
  if (geteuid() != 0) GTEST_SKIP() << "links in /dev need root";
  const std::string name = "/dev/com5";
  if (fs::exists(fs::symlink_status(name))) GTEST_SKIP() << name << " is there already";
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  TempDir outside;
  const std::string virtual_port = outside / "virtual/port";
  DevLink alias(virtual_port, name);

  StartedProcess::Setup setup;
  setup.args = {TRELVIN2_CLI_PROGRAM, "--list-ports", "--watch"};
  StartedProcess cli(setup);
  ASSERT_TRUE(cli.WaitForText("com9  ", kLineLimit)) << cli.Out() << cli.Err();
  fs::create_directory(outside / "virtual");
  fs::create_symlink(pty.slave_path(), virtual_port);
  ASSERT_TRUE(cli.WaitForText("+ com5  " + pty.slave_path(), kLineLimit)) << cli.Out();
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(kLineLimit), 130);
}

// A script that waits for a port and then goes on: once grep has its line and ends, the watch
// finds its pipe without a reader and ends with the status of output that cannot be written,
// though no port changes any more.
TEST(ListWatch, EndsOnceItsReaderIsGone) {
  StartedProcess::Setup setup;
  setup.args = {"/bin/bash", "-c",
                std::string(TRELVIN2_CLI_PROGRAM) +
                    " --list-ports --watch | grep -m1 '^com1 '; echo \"watch ${PIPESTATUS[0]}\""};
  StartedProcess script(setup);
  EXPECT_TRUE(script.WaitForText("watch 9", kLineLimit)) << script.Out() << script.Err();
  EXPECT_EQ(script.Wait(kLineLimit), 0);
}

// Started from cron or a service, standard input is /dev/null: an alias to it is listed for what
// it is (no serial port), never as the terminal of the tool's own session.
TEST(ListPorts, AStandardStreamThatIsNoTerminalIsNoOnesTerminal) {
  if (geteuid() != 0) GTEST_SKIP() << "links in /dev need root";
  const std::string alias = "/dev/com7";
  if (fs::exists(fs::symlink_status(alias))) GTEST_SKIP() << alias << " is there already";
  DevLink link("/dev/null", alias);
  StartedProcess::Setup setup;
  setup.args = {TRELVIN2_CLI_PROGRAM, "--list-ports"};
  setup.streams = {StartedProcess::Stream::kNull, StartedProcess::Stream::kPipe,
                   StartedProcess::Stream::kPipe};
  StartedProcess cli(setup);
  EXPECT_EQ(cli.Wait(kLineLimit), 0);
  const std::size_t line = cli.Out().find("com7  /dev/null");
  ASSERT_NE(line, std::string::npos) << cli.Out();
  EXPECT_EQ(cli.Out().substr(line, cli.Out().find('\n', line) - line),
            "com7  /dev/null                               nicht vorhanden");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ListWatch,
    ::testing::Values(
        WatchRow{
            "Text", "/dev/com8", {"--list-ports", "--watch"}, "com9  ", "+ com8  ", "- com8  "},
        WatchRow{"Json",
                 "/dev/com9",
                 {"--list-ports", "--watch", "--json"},
                 "{\"port\":\"com9\"",
                 "{\"event\":\"added\",\"port\":\"com9\",\"device\":\"",
                 "{\"event\":\"removed\",\"port\":\"com9\",\"device\":\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
