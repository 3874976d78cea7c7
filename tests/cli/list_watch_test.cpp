// trelvin2-cli --list-ports --watch against links made and removed in /dev while it runs, as a
// udev rule or a technician makes them: a line for the port that comes and one for the port that
// goes, then Ctrl-C ends it as any interrupt does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "tests/cli/started_process.h"
#include "tests/pty/pty_pair.h"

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
