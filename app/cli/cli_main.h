// trelvin2-cli's run: the desktop tool's update, unchanged, on a panel over the terminal, for one
// unit or a batch, on one port or on a station of several; its outcome as the exit status.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/console_events.h"
#include "app/cli/port_listing.h"
#include "clock/clock.h"
#include "serial/serial_link.h"

namespace trelvin2 {

class StationReport;

// One named port as the platform hands it to the run: everything the port's run needs from the
// system. A lone port and each port of a station get one. The link is the port's own (a link keeps
// its ports and its last refusal, and is used by one thread only); its clock and console requests
// may be shared with the other ports, so the platform's must be safe to use from several threads
// at once.
class CliPort {
 public:
  virtual ~CliPort() = default;
  virtual SerialLink& Link() = 0;
  virtual Clock& PortClock() = 0;
  virtual ConsoleEvents& Events() = 0;
  // The device the name reaches, as a key that two names of one device share (the node's device
  // number on POSIX, the COM name in capitals on Windows); "" when the name reaches no device,
  // which the open then refuses. Asked before anything is sent.
  virtual std::string Device() { return {}; }
  // Opens the port exclusively at the loader's 19200 8N1; 0 when it cannot be opened. Closed again
  // through Link().SerialClose.
  virtual PortHandle Open() = 0;
  // After Open yielded 0: why, in a sentence for the operator ("/dev/pts/3 ist das Terminal einer
  // Sitzung von Prozess 812"); "" when nothing more is known.
  virtual std::string RefusalReason() { return {}; }
  // What the name stands for ("/dev/ttyUSB0"), "" when nothing more is to tell.
  virtual std::string Describe() { return {}; }
  // After Open: what the operator should know of the opened port, told once ("Hinweis: ..."); ""
  // when there is nothing.
  virtual std::string Notice() { return {}; }

  // The place a batch of this socket keeps to when its adapter goes: where the port sat when it
  // was resolved (the place it was named by, or the place of the node or com name's adapter);
  // "" where the system knows none (a pty) or the platform follows no place.
  virtual std::string Place() { return {}; }
  enum class AdapterWait {
    kBack,       // an adapter is at the place again: the port now stands for it, Open opens it
    kRequest,    // a console request came first (Ctrl-C, a signal, Ctrl-D)
    kUnwatched,  // the system gives no watch of the ports (why says so): nothing would wake it
  };
  // The adapter at Place() went and its port is closed: sleeps, without a time limit, until an
  // adapter is at that place again or a console request comes. Woken by the system's notices,
  // never by polling.
  virtual AdapterWait AwaitAdapter(std::string& why) {
    why.clear();
    return AdapterWait::kUnwatched;
  }
  // After Open yielded 0 on a port that has just appeared: whether the refusal may pass by itself
  // in a moment (the system sets the node's group a little after making it; a program that probes
  // every new port holds it briefly).
  virtual bool RefusalMayPass() { return false; }
  // Sleeps until the port may have changed (its mode or group, a holder's close), a console
  // request comes or limit_ms have passed, whichever is first.
  virtual void AwaitPortChange(int limit_ms) { Events().Wait(limit_ms); }
};

// What the run needs from the platform: its ports, the streams and the terminal, how ports are
// named and listed here, where traces go, and the wall clock of the JSON lines.
struct CliPlatform {
  CliPlatform(std::ostream& out_in, std::ostream& err_in) : out(out_in), err(err_in) {}

  std::ostream& out;
  std::ostream& err;
  bool out_is_terminal = false;
  bool err_is_terminal = false;
  // The terminal's width in columns now; 0 when unknown (80 is assumed then). Asked again before
  // each redraw of the station's board, so that a resized window gets a board of its new width.
  std::function<int()> terminal_columns = [] { return 0; };
  // Its height in rows now; 0 when unknown (every port gets its line then). Asked as the width is.
  std::function<int()> terminal_rows = [] { return 0; };
  // Whether --port may name a port so (com1 to com9, a device path).
  std::function<bool(std::string_view)> port_name_ok;
  // The named port. Called on the main thread, for every port before any is opened. The ports'
  // threads then call now, interrupted_status and batch_started (that once).
  std::function<std::unique_ptr<CliPort>(const std::string& name)> port_for;
  std::function<std::vector<PortListing>()> list_ports;
  // --list-ports --watch: starts watching the ports (from then on a name keeps its device while
  // it is there) and returns the wait for a change: kChange when a port came, went or changed its
  // state, kCloseRequest on a close request, kOutputGone when the output's reader went away. No
  // wait, with the system's reason in why, when the system gives no watch.
  std::function<std::function<WatchWake()>(std::string& why)> start_port_watch;
  // A batch begins: from now on the end of the operator's input ends it (Ctrl-D).
  std::function<void()> batch_started = [] {};
  // Opens the --trace file for writing, without waiting for anything (a FIFO nobody reads);
  // nullptr, with the reason in why, when it cannot be made.
  std::function<std::unique_ptr<std::ostream>(const std::string& path, std::string& why)>
      open_trace;
  // Whether the --trace target is something other than a plain file (/dev/null, a FIFO, a
  // terminal): a station's ports then write to it together, each line under its port's name, and
  // nothing is made beside it.
  std::function<bool(const std::string& path)> trace_target_shared = [](const std::string&) {
    return false;
  };
  // The characters that end a folder's name in a path here ("/"; "\\/" on Windows).
  std::string path_separators = "/";
  // The status the process returns when a close request ended the run: 130, or on POSIX 128 +
  // the number of the signal that came (143 after SIGTERM, 129 after SIGHUP).
  std::function<int()> interrupted_status = [] { return 130; };
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
  // Where a station run by a service manager reports to it and keeps its records; nullptr for a
  // run from a terminal or a script.
  StationReport* report = nullptr;
};

// args without the program's name. Returns the exit status (exit_status.h).
int CliMain(const std::vector<std::string>& args, CliPlatform& platform);

// The --help text.
std::string CliHelp();

}  // namespace trelvin2
