// trelvin2-cli on POSIX: the desktop tool's update from a terminal, for scripts and production
// lines. Ctrl-C, SIGTERM and SIGHUP are a close request.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/cli/cli_main.h"
#include "app/cli/exit_status.h"
#include "app/cli/posix/cli_port.h"
#include "app/cli/posix/port_access.h"
#include "app/cli/posix/signal_events.h"
#include "app/cli/posix/systemd_report.h"
#include "app/cli/posix/terminal_size.h"
#include "app/cli/posix/trace_file.h"
#include "app/posix/close_signals.h"
#include "app/posix/standard_streams.h"
#include "clock/posix/system_clock.h"
#include "serial/posix/posix_serial_link.h"

int main(int argc, char** argv) {
  // Before anything is opened: the signal pipe, the port and the trace must never take a
  // closed standard stream's number.
  trelvin2::ClosedStreams closed;
  if (!trelvin2::FillClosedStandardStreams(closed)) return trelvin2::kExitUsage;
  // A closed standard output takes no JSON lines: they count as not written.
  if (closed[STDOUT_FILENO]) std::cout.setstate(std::ios::badbit);

  const std::vector<std::string> args(argv + 1, argv + argc);
  // A reader that goes away (| head, a closed log pipe) must not end the program in the middle of
  // a unit: its output is lost, the update runs to its end.
  signal(SIGPIPE, SIG_IGN);
  // Where other programs leave their UUCP lock files; the same folder the link checks.
  std::string lock_dir = "/var/lock";

  // Where the nodes and the comN aliases are, and where the kernel tells the ports' places.
  std::string device_dir = trelvin2::kDeviceDir;
  std::string sysfs_dir = trelvin2::kSysfsDir;
#ifdef TRELVIN2_CLI_FAKE_ROOTS
  // A build for the tests only: a test's folder stands for both, so that a pty sits at a place
  // and adapters come and go there as a test makes them, and for the lock folder, whose names
  // follow the nodes' ("LCK..ttyUSB0") and would meet another test's running beside it.
  if (const char* root = std::getenv("TRELVIN2_FAKE_ROOTS"); root != nullptr) {
    device_dir = std::string(root) + "/dev";
    sysfs_dir = std::string(root) + "/sys";
    lock_dir = std::string(root) + "/lock";
  }
#endif
  trelvin2::PosixSerialLink link(device_dir, lock_dir, sysfs_dir);
  trelvin2::SystemClock clock;
  trelvin2::SignalEvents events;
  trelvin2::WatchTerminalSize();

  trelvin2::CliPlatform platform(std::cout, std::cerr);
  platform.out_is_terminal = isatty(STDOUT_FILENO) == 1;
  platform.err_is_terminal = isatty(STDERR_FILENO) == 1;
  platform.terminal_columns = trelvin2::TerminalColumns;
  platform.terminal_rows = trelvin2::TerminalRows;
  platform.port_name_ok = trelvin2::CliPortNameOk;
  platform.batch_started = [&] { events.WatchInput(); };
  std::unique_ptr<trelvin2::PosixPortWatch> port_watch;
  platform.list_ports = [&] { return trelvin2::ListCliPorts(link, lock_dir, port_watch.get()); };
  platform.start_port_watch = [&](std::string& why) {
    return trelvin2::StartCliPortWatch(link, device_dir, port_watch, why);
  };
  platform.open_trace = trelvin2::OpenTraceFile;
  platform.trace_target_shared = trelvin2::TraceTargetShared;
  platform.interrupted_status = [] {
    return trelvin2::ExitStatusAfterSignal(trelvin2::kExitInterrupted);
  };
  // Each port its own link; the steady clock, the signal events and the walk through /proc for
  // the lines' sessions are shared.
  trelvin2::TerminalSessions terminal_sessions;
  platform.port_for = [&](const std::string& name) -> std::unique_ptr<trelvin2::CliPort> {
    return std::make_unique<trelvin2::PosixCliPort>(name, device_dir, lock_dir, sysfs_dir, clock,
                                                    events, terminal_sessions);
  };
  // Run by systemd: its notify messages and the journal's records (nullptr from a terminal).
  const std::unique_ptr<trelvin2::StationReport> report = trelvin2::SystemdReportFromEnvironment();
  platform.report = report.get();
  return trelvin2::CliMain(args, platform);
}
