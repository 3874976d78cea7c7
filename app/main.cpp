// trelvin2-rs232: sets the serial parameters of a Trelvin 2 through its boot loader.
// It takes no arguments and keeps no files.
#include <QApplication>
#include <QLibraryInfo>
#include <cstdio>

#include "app/desktop_state.h"
#include "app/posix/close_signals.h"
#include "app/posix/display_check.h"
#include "app/posix/standard_streams.h"
#include "app/program_run.h"
#include "clock/posix/system_clock.h"
#include "serial/posix/posix_port_watch.h"
#include "serial/posix/posix_serial_link.h"
#include "ui/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  // Before anything is opened: started with a standard stream closed (a launcher, a script's
  // ">&-"), the signal pipe would take its number, and the first warning Qt prints to standard
  // error would land in the pipe as a close request: the tool ended at once with status 0.
  trelvin2::ClosedStreams closed;
  if (!trelvin2::FillClosedStandardStreams(closed)) {
    std::fprintf(stderr,
                 "trelvin2-rs232: /dev/null kann nicht geöffnet werden; ohne "
                 "Standardkanäle startet das Programm nicht.\n");
    return 1;
  }

  // Then: a Ctrl-C or SIGTERM from here on is a close request, never a sudden death
  // that leaves the port flagged exclusive, our lock files behind, or the device half-written.
  trelvin2::WatchCloseSignals();

  const std::string no_display =
      trelvin2::PrepareDisplay(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
  if (!no_display.empty()) {
    std::fprintf(stderr, "%s\n", no_display.c_str());
    return 1;
  }

  QApplication app(argc, argv);
  // Every way out goes through the program's own Shutdown; closing a window only reports.
  QApplication::setQuitOnLastWindowClosed(false);

  // The link and the port watch outlive the toolkit, whose notifier watches the watch's
  // descriptor to the end.
  trelvin2::PosixSerialLink link;
  trelvin2::PosixPortWatch port_watch(link);
  trelvin2::QtToolkit toolkit;
  toolkit.WatchCloseRequests(trelvin2::CloseSignalFd());
  toolkit.WatchPorts(port_watch.Fd(), [&port_watch] { return port_watch.TakeNotice(); });
  trelvin2::SystemClock clock;
  trelvin2::DesktopState program(toolkit, link, clock);
  program.port_watch = &port_watch;
  const int status = trelvin2::RunProgram(program);
  // 128 + the signal's number after a signal, as a shell reports a process the signal ended.
  return trelvin2::ExitStatusAfterSignal(status);
}
