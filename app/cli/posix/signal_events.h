// The console's requests on POSIX: SIGINT, SIGTERM and SIGHUP make a pipe readable
// (app/posix/close_signals.h), and the wait polls it; with watch_input, Ctrl-D at the terminal on
// standard input is the end of input. Safe to share between the threads of a run on several
// ports: every wait sees a signal at once, and Ctrl-D ends the input for all of them.
#pragma once

#include <atomic>
#include <mutex>

#include "app/cli/console_events.h"

namespace trelvin2 {

class SignalEvents : public ConsoleEvents {
 public:
  // Installs the handlers; without them (no pipe could be made) the signals keep their default
  // action and end the process at once.
  SignalEvents();
  // From now on Ctrl-D at the terminal is the end of input. Standard input is watched only when
  // it is a terminal (a script's /dev/null or closed pipe is no operator ending a batch), and
  // only while the program is that terminal's foreground job: in the background it is never
  // read, so it is never stopped for it.
  void WatchInput();
  Request Wait(int limit_ms) override;
  // Waits as Wait does, and also until fd is readable (fd -1: never); readable tells whether it
  // is. The descriptor is only polled, not read.
  Request WaitOrReadable(int fd, int limit_ms, bool& readable);

 private:
  Request Pending() const;
  bool InputWatched() const;
  // Reads what the operator typed, if it is still there; an end of file is the end of input.
  void TakeInput();

  std::atomic<bool> watch_input_ = false;
  std::atomic<bool> input_ended_ = false;
  // One reader of standard input at a time: a line another thread took is not there any more.
  std::mutex input_mutex_;
};

}  // namespace trelvin2
