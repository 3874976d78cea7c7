// A session that holds a pty as its controlling terminal, for the tests of the checks that find it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace trelvin2 {

// A session of its own whose controlling terminal is the pty: what a shell in a terminal
// window, or a getty on a serial line, makes of it. Ended by the destructor.
class TerminalSession {
 public:
  explicit TerminalSession(const std::string& tty) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      setsid();
      // Opened without O_NOCTTY by a session leader without a terminal: it becomes its terminal.
      const int fd = open(tty.c_str(), O_RDWR);
      const char ok = (fd >= 0 && tcgetpgrp(fd) == getpid()) ? 1 : 0;
      [[maybe_unused]] const auto written = write(ready[1], &ok, 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    started_ = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
  }
  ~TerminalSession() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

}  // namespace trelvin2
