#include "tests/cli/started_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace trelvin2 {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::size_t kReadChunkBytes = 4096;
constexpr auto kGatherStep = std::chrono::milliseconds(20);
// What a terminal's output needs at most to reach its master on a busy machine, with slack.
constexpr auto kSettleStep = std::chrono::milliseconds(200);
// Descriptors a test process may have open; everything above the standard streams is closed.
constexpr int kHighestDescriptor = 1024;

int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : -1;
}

// In the child: the standard streams as set up, every other descriptor closed, then the program.
[[noreturn]] void Exec(const StartedProcess::Setup& setup, const std::array<int, 2>& pipes,
                       int slave) {
  using Stream = StartedProcess::Stream;
  for (int n = 0; n < 3; ++n) {
    const auto i = static_cast<std::size_t>(n);
    int fd = -1;
    switch (setup.streams[i]) {
      case Stream::kPipe:
        fd = n == 0 ? open("/dev/null", O_RDONLY) : pipes[i - 1];
        break;
      case Stream::kNull:
        fd = open("/dev/null", O_RDWR);
        break;
      case Stream::kFile:
        fd = open(setup.files[i].c_str(), n == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
      case Stream::kTerminal:
        fd = slave;
        break;
      case Stream::kClosed:
        break;
    }
    // Above the standard streams, so that a later dup2 cannot overwrite it.
    const int high = fd >= 0 ? fcntl(fd, F_DUPFD, 10 + n) : -1;
    if (high >= 0) dup2(high, n);
  }
  for (int n = 0; n < 3; ++n) {
    if (setup.streams[static_cast<std::size_t>(n)] == Stream::kClosed) close(n);
  }
  for (int fd = 3; fd < kHighestDescriptor; ++fd) close(fd);
  if (setup.user != 0 && geteuid() == 0 && (setgid(setup.user) != 0 || setuid(setup.user) != 0))
    _exit(127);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGTTIN, SIG_DFL);
  signal(SIGTTOU, SIG_DFL);
  std::vector<char*> argv;
  for (const std::string& arg : setup.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

StartedProcess::StartedProcess(const Setup& setup) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int pid_pipe[2] = {-1, -1};
  int release[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(pid_pipe, O_CLOEXEC) != 0 ||
      pipe2(release, O_CLOEXEC) != 0)
    return;
  int master = -1;
  if (setup.terminal != Terminal::kNone) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave_path_ = ptsname(master);
  }
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    int slave = -1;
    if (!slave_path_.empty()) {
      slave = open(slave_path_.c_str(), O_RDWR);  // the new session's controlling terminal
      ioctl(slave, TIOCSCTTY, 0);
    }
    if (setup.terminal == Terminal::kNone) Exec(setup, {out[1], err[1]}, slave);
    // This process stands in for the shell: the program runs in a process group of its own,
    // given the terminal in the foreground case, left in the background otherwise.
    signal(SIGTTOU, SIG_IGN);
    const pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      Exec(setup, {out[1], err[1]}, slave);
    }
    setpgid(program, program);
    close(release[1]);  // so that the test's close of its end is seen
    if (setup.terminal == Terminal::kForeground) tcsetpgrp(slave, program);
    [[maybe_unused]] const auto sent = write(pid_pipe[1], &program, sizeof program);
    int status = 0;
    while (waitpid(program, &status, 0) < 0) {
    }
    // The session ends with this process, and the kernel then flushes what the terminal still
    // holds: its status goes to the test first, which reads the rest and then releases it.
    const int ended = StatusOf(status);
    [[maybe_unused]] const auto told = write(pid_pipe[1], &ended, sizeof ended);
    char go = 0;
    [[maybe_unused]] const auto released = read(release[0], &go, 1);
    _exit(ended);
  }
  close(out[1]);
  close(err[1]);
  close(pid_pipe[1]);
  close(release[0]);
  read_ends_ = {out[0], err[0], master};
  if (child < 0) {
    close(pid_pipe[0]);
    close(release[1]);
    return;
  }
  if (setup.terminal == Terminal::kNone) {
    pid_ = child;
    close(pid_pipe[0]);
    close(release[1]);
  } else {
    session_ = child;
    pid_t program = 0;
    if (read(pid_pipe[0], &program, sizeof program) == sizeof program) pid_ = program;
    status_pipe_ = pid_pipe[0];
    release_ = release[1];
  }
}

StartedProcess::~StartedProcess() {
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);  // the program's process group: it and what it started
    kill(pid_, SIGKILL);
  }
  if (release_ >= 0) close(release_);  // lets the session leader end
  if (status_pipe_ >= 0) close(status_pipe_);
  const pid_t waited = session_ > 0 ? session_ : pid_;
  if (waited > 0 && status_ < 0) waitpid(waited, nullptr, 0);
  for (int fd : read_ends_) {
    if (fd >= 0) close(fd);
  }
}

void StartedProcess::Gather(std::chrono::milliseconds limit) {
  std::array<pollfd, 3> fds{};
  for (std::size_t i = 0; i < fds.size(); ++i) fds[i] = {read_ends_[i], POLLIN, 0};
  if (poll(fds.data(), fds.size(), static_cast<int>(limit.count())) <= 0) return;
  char chunk[kReadChunkBytes];
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
    if (got > 0) {
      texts_[i].append(chunk, static_cast<std::size_t>(got));
    } else {
      close(read_ends_[i]);  // the end of that output (EIO on a pty nobody holds any more)
      read_ends_[i] = -1;
    }
  }
}

int StartedProcess::Wait(std::chrono::milliseconds limit) {
  const pid_t waited = session_ > 0 ? session_ : pid_;
  if (status_ >= 0 || waited <= 0) return status_;
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    Gather(kGatherStep);
    if (status_pipe_ >= 0) {
      pollfd told{status_pipe_, POLLIN, 0};
      int ended = -1;
      if (poll(&told, 1, 0) <= 0 || read(status_pipe_, &ended, sizeof ended) != sizeof ended) {
        if (SteadyClock::now() >= deadline) return -1;
        continue;
      }
      // The program has ended: what it wrote reaches the terminal's master a moment later (the
      // kernel passes it on from a work queue); read until it has been quiet, then let the
      // session go.
      for (std::size_t before = SIZE_MAX; before != texts_[2].size();) {
        before = texts_[2].size();
        Gather(kSettleStep);
      }
      close(release_);
      release_ = -1;
      waitpid(waited, nullptr, 0);
      status_ = ended;
      pid_ = 0;
      return status_;
    }
    int status = 0;
    if (waitpid(waited, &status, WNOHANG) == waited) {
      for (int i = 0; i < 10; ++i) Gather(std::chrono::milliseconds(0));
      status_ = StatusOf(status);
      pid_ = 0;
      return status_;
    }
    if (SteadyClock::now() >= deadline) return -1;
  }
}

bool StartedProcess::WaitForText(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  const auto seen = [&] {
    for (const std::string& t : texts_) {
      if (t.find(text) != std::string::npos) return true;
    }
    return false;
  };
  while (!seen()) {
    if (SteadyClock::now() >= deadline) return false;
    Gather(kGatherStep);
  }
  return true;
}

void StartedProcess::Signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

void StartedProcess::Type(const std::string& text) {
  if (read_ends_[2] >= 0) {
    [[maybe_unused]] const auto written = write(read_ends_[2], text.data(), text.size());
  }
}

namespace {

// The fields of /proc/PID/stat after the command name: state is the first.
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream in(line.substr(close + 1));
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

char StartedProcess::State() const {
  if (pid_ <= 0) return ' ';
  const auto fields = StatFields(pid_);
  return fields.empty() ? ' ' : fields[0][0];
}

}  // namespace trelvin2
