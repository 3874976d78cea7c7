// trelvin2-cli started as systemd starts a Type=notify service, against trelvin2-sim on a
// pseudo-terminal: $NOTIFY_SOCKET names a unix datagram socket the test reads, as the service
// manager's own, and $WATCHDOG_USEC asks for the watchdog. The messages go through Debian's
// libsystemd; standard input is /dev/null, as a service's is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/started_process.h"
#include "tests/pty/temp_dir.h"
#include "tests/support/sim_child.h"

namespace trelvin2 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The service manager's end of the notify socket.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ =
        fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~NotifySocket() {
    if (fd_ >= 0) close(fd_);
  }
  bool Bound() const { return bound_; }

  // The next message, or nullopt when none came within limit.
  std::optional<std::string> Next(std::chrono::milliseconds limit) {
    timeval wait{static_cast<time_t>(limit.count() / 1000),
                 static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[4096];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

// The variables a service's process gets, for the program started while this lives.
class ServiceEnvironment {
 public:
  ServiceEnvironment(const std::string& notify_socket, const std::string& watchdog_usec) {
    setenv("NOTIFY_SOCKET", notify_socket.c_str(), 1);
    setenv("WATCHDOG_USEC", watchdog_usec.c_str(), 1);
  }
  ~ServiceEnvironment() {
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
  }
};

TEST(Service, TellsReadyItsUnitsTheWatchdogAndStoppingAndIgnoresItsNullInput) {
  TempDir dir;
  NotifySocket manager(dir / "notify");
  ASSERT_TRUE(manager.Bound());
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--devices", "1", "--reset-now"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  std::optional<StartedProcess> cli;
  {
    // The watchdog wants a sign of life each second: the program tells it every half second.
    ServiceEnvironment service(dir / "notify", "1000000");
    StartedProcess::Setup setup;
    setup.args = {TRELVIN2_CLI_PROGRAM, "--port", sim.PtyPath(), "--repeat"};
    setup.streams = {StartedProcess::Stream::kNull, StartedProcess::Stream::kPipe,
                     StartedProcess::Stream::kPipe};
    cli.emplace(setup);
  }

  EXPECT_EQ(manager.Next(20s), "READY=1\nSTATUS=0 Einheiten, 0 fehlgeschlagen");
  // The unit's status, with the watchdog's messages before and after it; the gaps between two
  // signs of life stay within the watchdog's second while the run waits for the next unit, and
  // its standard input at /dev/null does not end that wait.
  bool unit_told = false;
  int alive = 0;
  std::optional<Clock::time_point> last_alive;
  Clock::duration widest_gap{};
  const auto until = Clock::now() + 40s;
  while (Clock::now() < until && !(unit_told && alive >= 6)) {
    const std::optional<std::string> message = manager.Next(3s);
    ASSERT_TRUE(message) << "no message for 3 s\n" << cli->Err();
    if (*message == "STATUS=1 Einheit, 0 fehlgeschlagen") {
      unit_told = true;
    } else {
      ASSERT_EQ(*message, "WATCHDOG=1");
      const auto now = Clock::now();
      if (last_alive) widest_gap = std::max(widest_gap, now - *last_alive);
      last_alive = now;
      if (unit_told) ++alive;
    }
  }
  EXPECT_TRUE(unit_told);
  EXPECT_GE(alive, 6);
  EXPECT_LT(widest_gap, 1s);
  EXPECT_EQ(cli->State() == ' ', false) << "the run ended on its /dev/null input";

  cli->Signal(SIGTERM);
  std::optional<std::string> message;
  while ((message = manager.Next(10s)) && *message == "WATCHDOG=1") {
  }
  EXPECT_EQ(message, "STOPPING=1");
  EXPECT_EQ(cli->Wait(20s), 143);
  // Without the journal's stream the unit's line stays where a script reads it.
  EXPECT_NE(cli->Out().find("Einheit 1: erfolgreich"), std::string::npos) << cli->Out();
  EXPECT_EQ(cli->Out().find("input-ended"), std::string::npos);
}

// Standard output is the file $JOURNAL_STREAM names: the unit's record goes to the journal, and
// its line is not written there as well; the run's other lines are. (No journald listens here, so
// libsystemd drops the record; the booted guest reads it from a real journal.)
TEST(Service, OnTheJournalsStreamTheRecordsLinesLeaveStandardOutput) {
  if (access("/run/systemd/journal/socket", F_OK) == 0) {
    GTEST_SKIP() << "a journald runs here: the record would go into this machine's journal";
  }
  // Standard output the stream $JOURNAL_STREAM names, or another file (a child that inherited
  // the variable and writes elsewhere keeps its lines).
  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "on the journal's stream" : "elsewhere");
    TempDir dir;
    const std::string out_path = dir / "out";
    std::ofstream(out_path).close();
    struct stat out {};
    ASSERT_EQ(stat(out_path.c_str(), &out), 0);
    SimChild sim(TRELVIN2_SIM_PROGRAM, {"--once", "--reset-now"}, PtyLink::kNone);
    ASSERT_TRUE(sim.Ready());
    const std::string stream =
        std::to_string(static_cast<unsigned long long>(out.st_dev)) + ":" +
        std::to_string(static_cast<unsigned long long>(out.st_ino) + (journal ? 0 : 1));
    setenv("JOURNAL_STREAM", stream.c_str(), 1);
    StartedProcess::Setup setup;
    setup.args = {TRELVIN2_CLI_PROGRAM, "--port", sim.PtyPath()};
    setup.streams = {StartedProcess::Stream::kNull, StartedProcess::Stream::kFile,
                     StartedProcess::Stream::kPipe};
    setup.files[1] = out_path;
    StartedProcess cli(setup);
    unsetenv("JOURNAL_STREAM");
    EXPECT_EQ(cli.Wait(60s), 0) << cli.Err();
    std::ostringstream written;
    written << std::ifstream(out_path).rdbuf();
    EXPECT_NE(written.str().find("Port " + sim.PtyPath()), std::string::npos) << written.str();
    EXPECT_EQ(written.str().find("Einheit 1: erfolgreich") == std::string::npos, journal)
        << written.str();
  }
}

}  // namespace
}  // namespace trelvin2
