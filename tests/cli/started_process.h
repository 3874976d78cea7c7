// A program started as users start it, for the tests of where it is started: each standard stream
// a pipe the test reads, closed, a file, or a terminal; the program optionally in a session of its
// own on a pseudo-terminal, in the foreground of it or in the background as "prog &" puts it.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace trelvin2 {

class StartedProcess {
 public:
  enum class Stream {
    kPipe,      // read by the test: Out(), Err()
    kClosed,    // the program starts without it
    kNull,      // /dev/null
    kFile,      // Setup::files[n], opened for writing (stdout, stderr) or reading (stdin)
    kTerminal,  // the pty's slave (needs a terminal); its output is read as TerminalText()
  };
  enum class Terminal {
    kNone,        // no controlling terminal: a new session without one
    kForeground,  // a new session on a pty, the program its foreground process group
    kBackground,  // the same, the program in a background process group ("prog &")
  };
  struct Setup {
    std::vector<std::string> args;  // the program's path first
    std::array<Stream, 3> streams{Stream::kNull, Stream::kPipe, Stream::kPipe};
    std::array<std::string, 3> files;
    Terminal terminal = Terminal::kNone;
    uid_t user = 0;  // when not 0 and the test runs as root: run as this user
  };

  explicit StartedProcess(const Setup& setup);
  ~StartedProcess();  // kills the program if it still runs, and everything it started
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit status, 128 + the signal's number for a program ended by one, -1 when it did not
  // end within limit. Gathers the output meanwhile.
  int Wait(std::chrono::milliseconds limit);
  // Gathers output until text appears in what (Out, Err or the terminal), or limit passes.
  bool WaitForText(const std::string& text, std::chrono::milliseconds limit);
  void Signal(int number);
  // Types text at the terminal.
  void Type(const std::string& text);
  // The process state letter from /proc ('R', 'S', 'T' for stopped), ' ' once it has ended.
  char State() const;

  const std::string& Out() const { return texts_[0]; }
  const std::string& Err() const { return texts_[1]; }
  const std::string& TerminalText() const { return texts_[2]; }
  const std::string& TerminalPath() const { return slave_path_; }

 private:
  void Gather(std::chrono::milliseconds limit);

  pid_t pid_ = 0;      // the program
  pid_t session_ = 0;  // the session leader standing in for a shell, when there is one
  std::array<int, 3> read_ends_{-1, -1, -1};  // stdout pipe, stderr pipe, pty master
  std::array<std::string, 3> texts_;
  std::string slave_path_;
  int status_ = -1;
  int status_pipe_ = -1;  // the session leader tells the program's status here
  int release_ = -1;      // closed or written when the session leader may end
};

}  // namespace trelvin2
