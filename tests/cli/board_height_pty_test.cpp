// The station's board on a real terminal that has fewer rows than the station has ports: the
// program reads the rows the terminal tells (TIOCGWINSZ) and follows them after SIGWINCH.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>

#include "tests/cli/started_process.h"
#include "tests/support/sim_child.h"

namespace trelvin2 {
namespace {

using namespace std::chrono_literals;

// Only ends a stuck run on a loaded 2-core machine.
constexpr auto kRunLimit = 60s;

TEST(CliBoardHeight, ATerminalOfThreeRowsShowsOnePortAndCountsTheOthers) {
  std::vector<std::unique_ptr<SimChild>> sims;
  std::string ports;
  for (int i = 0; i < 3; ++i) {
    sims.push_back(std::make_unique<SimChild>(
        TRELVIN2_SIM_PROGRAM, std::vector<std::string>{"--fault", "silence"}, PtyLink::kNone));
    ASSERT_TRUE(sims.back()->Ready());
    ports += (ports.empty() ? "" : ",") + sims.back()->PtyPath();
  }
  StartedProcess::Setup setup;
  setup.args = {TRELVIN2_CLI_PROGRAM, "--port", ports};
  setup.streams = {StartedProcess::Stream::kNull, StartedProcess::Stream::kTerminal,
                   StartedProcess::Stream::kPipe};
  setup.terminal = StartedProcess::Terminal::kForeground;
  StartedProcess cli(setup);
  // Every port waits for its loader (the devices never answer): the board stands still.
  ASSERT_TRUE(cli.WaitForText("Reset oder Neustart", kRunLimit)) << cli.TerminalText();
  const std::size_t before = cli.TerminalText().size();

  const int terminal = open(cli.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(terminal, 0);
  winsize size{};
  size.ws_row = 3;  // two rows for the board, one for the cursor
  size.ws_col = 80;
  ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);  // the kernel sends SIGWINCH
  close(terminal);
  const std::string count = "… 2 weitere: 2 wartend";
  for (int i = 0; i < 600 && cli.TerminalText().find(count, before) == std::string::npos; ++i) {
    cli.WaitForText("\x01", 100ms);
  }
  EXPECT_NE(cli.TerminalText().find(count, before), std::string::npos) << cli.TerminalText();
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(kRunLimit), 130) << cli.TerminalText();
  for (auto& sim : sims) sim->Stop();
}

}  // namespace
}  // namespace trelvin2
