// trelvin2-cli started where a service, a cron job, a production line or an interactive shell
// starts it, against trelvin2-sim on a pseudo-terminal: closed standard streams, trace and JSON
// targets that cannot take the record, the user's own terminal as the port, the status after
// each signal, a line cut in a single run and in a batch, and a batch in the background. Each
// case checks what the user sees (status, message, the device's record) and that nothing was
// left behind (no process, no lock file).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/cli/started_process.h"
#include "tests/pty/temp_dir.h"
#include "tests/support/sim_child.h"

namespace trelvin2 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Stream = StartedProcess::Stream;
using Terminal = StartedProcess::Terminal;

// A unit takes about a second against a device answering at once; these limits only end a stuck
// run on a loaded 2-core machine.
constexpr auto kRunLimit = 60s;
// Well below the 30 s of the connect wait: what must end at once ends within this.
constexpr auto kPromptLimit = 10s;
constexpr uid_t kNobody = 65534;

// The lock files in /var/lock that name pid as their holder.
std::vector<std::string> LockFilesOf(pid_t pid) {
  std::vector<std::string> held;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/var/lock", ec)) {
    if (!entry.path().filename().string().starts_with("LCK..")) continue;
    std::ifstream file(entry.path());
    long holder = 0;
    if (file >> holder && holder == pid) held.push_back(entry.path().string());
  }
  return held;
}

bool ProcessGroupGone(pid_t group) { return kill(-group, 0) != 0 && errno == ESRCH; }

StartedProcess::Setup Cli(std::vector<std::string> args) {
  StartedProcess::Setup setup;
  args.insert(args.begin(), TRELVIN2_CLI_PROGRAM);
  setup.args = std::move(args);
  return setup;
}

// Runs the CLI to its end; checks that it left no process and no lock behind.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};
Ran RunToEnd(const StartedProcess::Setup& setup, std::chrono::milliseconds limit = kRunLimit) {
  StartedProcess cli(setup);
  const pid_t pid = cli.Pid();
  Ran ran;
  ran.status = cli.Wait(limit);
  ran.out = cli.Out();
  ran.err = cli.Err();
  EXPECT_TRUE(LockFilesOf(pid).empty());
  EXPECT_TRUE(ProcessGroupGone(pid));
  return ran;
}

// ---------------------------------------------------------------------------------------------
// Closed standard streams: the program's own descriptors never land on 0, 1 or 2.

struct ClosedRow {
  const char* name;
  std::array<Stream, 3> streams;
  int status;
  const char* json;  // what standard output shows ("" when it is closed)
  const char* err;   // a part of standard error ("" when it is closed)
};
void PrintTo(const ClosedRow& row, std::ostream* os) { *os << row.name; }

class ClosedStreams : public ::testing::TestWithParam<ClosedRow> {};

TEST_P(ClosedStreams, TheUnitIsConfiguredAndALostRecordIsSaid) {
  const ClosedRow& row = GetParam();
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--once", "--reset-now"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  auto setup = Cli({"--port", sim.PtyPath(), "--baud", "9600", "--json"});
  setup.streams = row.streams;
  const Ran ran = RunToEnd(setup);
  EXPECT_EQ(ran.status, row.status) << ran.err;
  EXPECT_EQ(ran.out.rfind(row.json, 0), 0u) << ran.out;
  EXPECT_NE(ran.err.find(row.err), std::string::npos) << ran.err;
  // The device got its record whatever became of the program's own output.
  sim.ReadRest(10s);
  EXPECT_EQ(sim.Wait(10s), 0);
  EXPECT_NE(sim.Printed().find("\nfirmware: 9600 baud 8N1 "), std::string::npos) << sim.Printed();
  EXPECT_EQ(sim.Printed().find("violation"), std::string::npos) << sim.Printed();
}

const char* const kJson = "{\"unit\":1,\"result\":\"success\",\"exit_status\":0,";
const char* const kJsonLost =
    "trelvin2-cli: --json: das Ergebnis von Einheit 1 konnte nicht auf die Standardausgabe "
    "geschrieben werden";

// clang-format off
const ClosedRow kClosedRows[] = {
  {"Input",        {Stream::kClosed, Stream::kPipe,   Stream::kPipe},   0, kJson, "Einheit 1: erfolgreich"},
  {"Output",       {Stream::kNull,   Stream::kClosed, Stream::kPipe},   9, "",    kJsonLost},
  {"Error",        {Stream::kNull,   Stream::kPipe,   Stream::kClosed}, 0, kJson, ""},
  {"OutputAndError", {Stream::kNull, Stream::kClosed, Stream::kClosed}, 9, "",    ""},
  {"All",          {Stream::kClosed, Stream::kClosed, Stream::kClosed}, 9, "",    ""},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, ClosedStreams, ::testing::ValuesIn(kClosedRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClosedStreamsOfTheSimulator, ItServesItsLinkAndPrintsNothingIntoThePty) {
  TempDir dir;
  StartedProcess::Setup sim_setup;
  sim_setup.args = {TRELVIN2_SIM_PROGRAM, "--once", "--reset-now", "--link", dir / "com1"};
  sim_setup.streams = {Stream::kClosed, Stream::kClosed, Stream::kClosed};
  StartedProcess sim(sim_setup);
  for (int i = 0; i < 500 && !fs::is_symlink(dir / "com1"); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::is_symlink(dir / "com1"));
  const Ran ran = RunToEnd(Cli({"--port", dir / "com1", "--baud", "4800"}));
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_NE(ran.out.find("Einheit 1: erfolgreich (4800 Baud 8N1, "), std::string::npos) << ran.out;
  EXPECT_EQ(sim.Wait(10s), 0);  // --once: the firmware started with a usable record
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "com1")));
}

// ---------------------------------------------------------------------------------------------
// Where the record goes: a trace or JSON target that cannot take it is said, never silent, and
// nothing waits for ever.

struct TargetRow {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // the --trace path ("" for none)
  bool json_to_full = false;                        // --json with standard output on /dev/full
  int status;
  std::string err;  // a part of standard error
  bool configured;  // whether the device got its record
  uid_t user = 0;   // run as this user (when the test runs as root)
};
void PrintTo(const TargetRow& row, std::ostream* os) { *os << row.name; }

class RecordTargets : public ::testing::TestWithParam<TargetRow> {};

TEST_P(RecordTargets, StatusAndMessage) {
  const TargetRow& row = GetParam();
  TempDir dir;
  const std::string trace = row.make(dir);
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--once", "--reset-now"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  std::vector<std::string> args = {"--port", sim.PtyPath()};
  if (!trace.empty()) args.insert(args.end(), {"--trace", trace});
  if (row.json_to_full) args.push_back("--json");
  auto setup = Cli(args);
  setup.user = row.user;
  if (row.json_to_full) {
    setup.streams[1] = Stream::kFile;
    setup.files[1] = "/dev/full";
  }
  const Ran ran = RunToEnd(setup, row.configured ? kRunLimit : kPromptLimit);
  EXPECT_EQ(ran.status, row.status) << ran.out << ran.err;
  EXPECT_NE(ran.err.find(row.err), std::string::npos) << ran.err;
  if (row.configured) {
    sim.ReadRest(10s);
    EXPECT_EQ(sim.Wait(10s), 0);
    EXPECT_NE(sim.Printed().find("\nfirmware: 115200 baud 8N1 "), std::string::npos);
  } else {
    sim.Stop();
    EXPECT_EQ(sim.Printed().find("firmware"), std::string::npos) << sim.Printed();
  }
}

std::string Fifo(const TempDir& dir) {
  const std::string path = dir / "fifo";
  mkfifo(path.c_str(), 0600);
  return path;
}

// clang-format off
const TargetRow kTargetRows[] = {
  {"FifoWithoutReader", Fifo, false, 2,
   "die Datei kann nicht angelegt werden (ein FIFO, aus dem niemand liest)", false},
  {"Folder", [](const TempDir& d) { return d.path(); }, false, 2,
   "die Datei kann nicht angelegt werden (ein Ordner)", false},
  {"MissingFolder", [](const TempDir& d) { return d / "gone/trace.txt"; }, false, 2,
   "die Datei kann nicht angelegt werden (den Ordner gibt es nicht)", false},
  // Run as nobody: root may write any file.
  {"ReadOnlyFile", [](const TempDir& d) {
                     chmod(d.path().c_str(), 0755);
                     std::ofstream(d / "trace.txt") << "kept\n";
                     chmod((d / "trace.txt").c_str(), 0444);
                     return d / "trace.txt"; }, false, 2,
   "die Datei kann nicht angelegt werden (keine Schreibrechte)", false, kNobody},
  {"FullDevice", [](const TempDir&) { return std::string("/dev/full"); }, false, 9,
   "trelvin2-cli: --trace /dev/full: die Aufzeichnung von Einheit 1 konnte nicht geschrieben werden",
   true},
  {"JsonToAFullDevice", [](const TempDir&) { return std::string(); }, true, 9, kJsonLost, true},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, RecordTargets, ::testing::ValuesIn(kTargetRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The user's own terminal, under every name it has, is refused like any session's terminal, with
// nothing of the line changed.

struct TerminalRow {
  const char* name;
  std::function<std::string(const StartedProcess&, const TempDir&)> port;
};
void PrintTo(const TerminalRow& row, std::ostream* os) { *os << row.name; }

class OwnTerminal : public ::testing::TestWithParam<TerminalRow> {};

TEST_P(OwnTerminal, IsRefusedWithItsReasonAndKeepsItsSettings) {
  TempDir dir;
  // A shell on a terminal runs the CLI there once the row has named the port (which may be the
  // terminal's own path, known only now).
  StartedProcess::Setup setup;
  setup.args = {"/bin/sh", "-c",
                "while [ ! -s " + dir / "port" +
                    " ]; do sleep 0.05; done; exec \"$0\" --port \"$(cat " + dir / "port" + ")\"",
                TRELVIN2_CLI_PROGRAM};
  // Its output goes to a pipe: what a terminal holds when its session ends is flushed away.
  setup.streams = {Stream::kTerminal, Stream::kPipe, Stream::kTerminal};
  setup.terminal = Terminal::kForeground;
  StartedProcess shell(setup);
  const std::string port = GetParam().port(shell, dir);
  { std::ofstream(dir / "port.new") << port; }
  fs::rename(dir / "port.new", dir / "port");
  const int master_check = open(shell.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master_check, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(master_check, &before), 0);
  const pid_t pid = shell.Pid();
  EXPECT_EQ(shell.Wait(kPromptLimit), 3) << shell.Out();
  EXPECT_NE(shell.Out().find("COM-Port konnte nicht geöffnet werden: "), std::string::npos)
      << shell.Out();
  EXPECT_NE(shell.Out().find(" ist das Terminal einer Sitzung von Prozess "), std::string::npos)
      << shell.Out();
  termios after{};
  ASSERT_EQ(tcgetattr(master_check, &after), 0);
  close(master_check);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_TRUE(LockFilesOf(pid).empty());
}

// clang-format off
const TerminalRow kTerminalRows[] = {
  {"DevTty",       [](const StartedProcess&, const TempDir&) { return std::string("/dev/tty"); }},
  {"DevStdin",     [](const StartedProcess&, const TempDir&) { return std::string("/dev/stdin"); }},
  {"DevStderr",    [](const StartedProcess&, const TempDir&) { return std::string("/dev/stderr"); }},
  {"ProcSelfFd",   [](const StartedProcess&, const TempDir&) { return std::string("/proc/self/fd/0"); }},
  {"ItsNode",      [](const StartedProcess& s, const TempDir&) { return s.TerminalPath(); }},
  {"ASymlink",     [](const StartedProcess& s, const TempDir& d) {
                     fs::create_symlink(s.TerminalPath(), d / "com1");
                     return d / "com1"; }},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, OwnTerminal, ::testing::ValuesIn(kTerminalRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OwnTerminal, AnotherSessionsTerminalIsRefusedWithItsLeader) {
  StartedProcess::Setup setup;
  setup.args = {"/bin/sleep", "30"};
  setup.streams = {Stream::kTerminal, Stream::kTerminal, Stream::kTerminal};
  setup.terminal = Terminal::kForeground;
  StartedProcess other(setup);
  std::this_thread::sleep_for(200ms);  // until the session holds its terminal
  const Ran ran = RunToEnd(Cli({"--port", other.TerminalPath()}), kPromptLimit);
  EXPECT_EQ(ran.status, 3);
  EXPECT_NE(ran.out.find("COM-Port konnte nicht geöffnet werden: " + other.TerminalPath() + "\n" +
                         other.TerminalPath() + " ist das Terminal einer Sitzung von Prozess "),
            std::string::npos)
      << ran.out;
}

TEST(RefusedPort, SaysWhoHoldsIt) {
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--reset-on-key"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  StartedProcess first(Cli({"--port", sim.PtyPath(), "--repeat"}));
  ASSERT_TRUE(first.WaitForText("Reset oder", kRunLimit)) << first.Out();
  const Ran second = RunToEnd(Cli({"--port", sim.PtyPath()}), kPromptLimit);
  EXPECT_EQ(second.status, 3);
  EXPECT_NE(second.out.find(" ist belegt: "), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(" von Prozess " + std::to_string(first.Pid()) + " (trelvin2-cli)"),
            std::string::npos)
      << second.out;
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(kRunLimit), 143);
  sim.Stop();
}

// ---------------------------------------------------------------------------------------------
// The status after a signal: what the JSON line and the human line report is what the process
// returns.

struct SignalRow {
  const char* name;
  int signal;
  int status;
};
void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }

class StatusAfterSignal : public ::testing::TestWithParam<SignalRow> {};

TEST_P(StatusAfterSignal, IsTheSameInTheRecordAndTheExit) {
  const SignalRow& row = GetParam();
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--reset-on-key"}, PtyLink::kNone);  // nobody resets it
  ASSERT_TRUE(sim.Ready());
  StartedProcess cli(Cli({"--port", sim.PtyPath(), "--json"}));
  ASSERT_TRUE(cli.WaitForText("Reset oder", kRunLimit)) << cli.Err();
  cli.Signal(row.signal);
  EXPECT_EQ(cli.Wait(kPromptLimit), row.status);
  const std::string status = std::to_string(row.status);
  EXPECT_NE(cli.Out().find("\"result\":\"interrupted\",\"exit_status\":" + status + ","),
            std::string::npos)
      << cli.Out();
  EXPECT_NE(cli.Err().find("Einheit 1: abgebrochen (Exit-Status " + status + ")"),
            std::string::npos)
      << cli.Err();
  sim.Stop();
}

// clang-format off
const SignalRow kSignalRows[] = {
  {"Interrupt", SIGINT,  130},
  {"Terminate", SIGTERM, 143},
  {"HangUp",    SIGHUP,  129},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, StatusAfterSignal, ::testing::ValuesIn(kSignalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A unit the simulated line refuses ends like a real one: the next unit is served.

TEST(RefusedUnits, ABatchRunsThroughALineThatRefusesEveryUnit) {
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--devices", "3", "--reset-now", "--fault", "reply:W#2=W?"},
               PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  const Ran ran = RunToEnd(Cli({"--port", sim.PtyPath(), "--repeat", "3", "--json"}));
  EXPECT_EQ(ran.status, 7) << ran.err;
  for (int unit = 1; unit <= 3; ++unit) {
    EXPECT_NE(ran.out.find("{\"unit\":" + std::to_string(unit) +
                           ",\"result\":\"program-refused\",\"exit_status\":7,"),
              std::string::npos)
        << ran.out;
  }
  EXPECT_NE(ran.err.find("Einheiten: 3, davon fehlgeschlagen: 3"), std::string::npos) << ran.err;
  sim.ReadRest(10s);
  EXPECT_EQ(sim.Wait(10s), 1);  // no unit's record was usable
  for (int unit = 1; unit <= 3; ++unit) {
    EXPECT_NE(sim.Printed().find("firmware " + std::to_string(unit) + ": not started"),
              std::string::npos)
        << sim.Printed();
  }
  EXPECT_EQ(sim.Printed().find("unknown command 0x44"), std::string::npos) << sim.Printed();
}

// ---------------------------------------------------------------------------------------------
// A batch and the operator's terminal: in the foreground Ctrl-D ends the batch; in the background
// ("trelvin2-cli --repeat ... &") typing is the shell's, and the batch is never stopped for it.

struct JobRow {
  const char* name;
  Terminal terminal;
  const char* typed;
  int units;  // the --repeat count; 0 for until Ctrl-C or Ctrl-D
  const char* summary;
};
void PrintTo(const JobRow& row, std::ostream* os) { *os << row.name; }

class BatchJob : public ::testing::TestWithParam<JobRow> {};

TEST_P(BatchJob, EndsAsTheOperatorMeansIt) {
  const JobRow& row = GetParam();
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--devices", "3", "--reset-now"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  std::vector<std::string> args = {"--port", sim.PtyPath(), "--repeat"};
  if (row.units > 0) args.push_back(std::to_string(row.units));
  auto setup = Cli(args);
  setup.streams = {Stream::kTerminal, Stream::kPipe, Stream::kPipe};
  setup.terminal = row.terminal;
  StartedProcess cli(setup);
  ASSERT_TRUE(cli.WaitForText("Einheit 1: erfolgreich", kRunLimit)) << cli.Out();
  // Typed during the quiet time between the units, while the batch waits.
  cli.Type(row.typed);
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(cli.State(), 'T') << "stopped by the terminal";
  const pid_t pid = cli.Pid();
  EXPECT_EQ(cli.Wait(kRunLimit), 0) << cli.Out();
  EXPECT_NE(cli.Out().find(row.summary), std::string::npos) << cli.Out();
  EXPECT_TRUE(LockFilesOf(pid).empty());
  sim.Stop();
}

// clang-format off
const JobRow kJobRows[] = {
  {"ForegroundCtrlD",       Terminal::kForeground, "\x04",   0, "Einheiten: 1, davon fehlgeschlagen: 0"},
  {"BackgroundTyping",      Terminal::kBackground, "ls\n",   2, "Einheiten: 2, davon fehlgeschlagen: 0"},
  {"BackgroundCtrlD",       Terminal::kBackground, "\x04",   2, "Einheiten: 2, davon fehlgeschlagen: 0"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, BatchJob, ::testing::ValuesIn(kJobRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchJob, CtrlDBeforeTheFirstUnitStillWritesThePortsJsonLine) {
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--fault", "silence"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  auto setup = Cli({"--port", sim.PtyPath(), "--repeat", "--json"});
  setup.streams = {Stream::kTerminal, Stream::kPipe, Stream::kPipe};
  setup.terminal = Terminal::kForeground;
  StartedProcess cli(setup);
  ASSERT_TRUE(cli.WaitForText("Einheit 1: Trelvin 2 anschließen", kRunLimit)) << cli.Err();
  cli.Type("\x04");
  EXPECT_EQ(cli.Wait(kRunLimit), 0) << cli.Err();
  EXPECT_EQ(cli.Out().rfind("{\"unit\":null,\"result\":\"input-ended\",\"exit_status\":0,"
                            "\"port\":\"" +
                                sim.PtyPath() + "\",",
                            0),
            0u)
      << cli.Out();
  EXPECT_NE(cli.Err().find("Einheiten: 0, davon fehlgeschlagen: 0\n"), std::string::npos)
      << cli.Err();
  sim.Stop();
}

// ---------------------------------------------------------------------------------------------
// A line cut during a unit: the port is gone, said as such (status 8), at once, and a batch on it
// ends instead of waiting on the dead line.

struct CutRow {
  const char* name;
  std::vector<std::string> sim_args;
  std::vector<std::string> cli_args;
  const char* summary;  // the batch's last lines, "" for a single run
};
void PrintTo(const CutRow& row, std::ostream* os) { *os << row.name; }

class CutLine : public ::testing::TestWithParam<CutRow> {};

TEST_P(CutLine, IsALostPort) {
  const CutRow& row = GetParam();
  SimChild sim(TRELVIN2_SIM_PROGRAM, row.sim_args, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  std::vector<std::string> args = {"--port", sim.PtyPath(), "--json"};
  args.insert(args.end(), row.cli_args.begin(), row.cli_args.end());
  const auto started = std::chrono::steady_clock::now();
  const Ran ran = RunToEnd(Cli(args), kRunLimit);
  // Well before the 30 s in which a silent loader would be called.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_EQ(ran.status, 8) << ran.err;
  EXPECT_EQ(ran.out.rfind("{\"unit\":1,\"result\":\"port-lost\",\"exit_status\":8,", 0), 0u)
      << ran.out;
  EXPECT_EQ(ran.out.find("\"unit\":2"), std::string::npos) << ran.out;
  EXPECT_NE(ran.err.find("Die Verbindung zum COM-Port ist verloren\n"
                         "Einheit 1: COM-Port verloren (Exit-Status 8)"),
            std::string::npos)
      << ran.err;
  // The port went away: nothing may say that the loader did not answer.
  EXPECT_EQ(ran.err.find("Es konnte keine Verbindung zum Loader"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("amtwortet"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find(row.summary), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Keine Einheit innerhalb von 30 s"), std::string::npos) << ran.err;
  sim.ReadRest(10s);
  EXPECT_NE(sim.Printed().find("link cut after byte"), std::string::npos) << sim.Printed();
}

// clang-format off
const CutRow kCutRows[] = {
  // The first "D" pulls the cable: every later write fails.
  {"AtTheFirstCall", {"--fault", "cut=1"}, {}, ""},
  {"InTheProgramming", {"--reset-now", "--fault", "cut=40"}, {}, ""},
  {"InABatch", {"--devices", "3", "--reset-now", "--fault", "cut=40"}, {"--repeat", "3"},
   "Einheiten: 1, davon fehlgeschlagen: 1"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, CutLine, ::testing::ValuesIn(kCutRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchJob, TheSimulatorInTheBackgroundIsNotStoppedByTyping) {
  StartedProcess::Setup setup;
  setup.args = {TRELVIN2_SIM_PROGRAM, "--reset-on-key"};
  setup.streams = {Stream::kTerminal, Stream::kPipe, Stream::kPipe};
  setup.terminal = Terminal::kBackground;
  StartedProcess sim(setup);
  ASSERT_TRUE(sim.WaitForText("press Enter to reset the device", kRunLimit)) << sim.Out();
  sim.Type("\n");
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(sim.State(), 'T') << "stopped by the terminal";
  EXPECT_EQ(sim.Out().find("reset: the device restarts"), std::string::npos) << sim.Out();
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(kRunLimit), 0) << sim.Out() << sim.Err();
}

}  // namespace
}  // namespace trelvin2
