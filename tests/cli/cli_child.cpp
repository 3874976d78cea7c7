/*
 * Starts a program as a child with its standard output and error on two pipes and its standard
 * input from /dev/null, then reads both pipes into two strings while the test waits. Gather is the
 * only reader: WaitFor and Wait call it in 20 ms steps until the text shows up, the child ends or
 * the deadline passes. pid_ is 0 when the spawn failed or once Wait has reaped the child, so
 * Signal, Wait and the destructor then leave it alone. A child that is still running at
 * destruction is killed and reaped.
 */
#include "tests/cli/cli_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

// Passed to posix_spawn so the child gets the test's own environment.
extern char** environ;

namespace trelvin2 {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::size_t kReadChunkBytes = 4096;  // what a pipe holds at once on Linux (a page)
constexpr auto kGatherStep = std::chrono::milliseconds(20);

double Ms(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

}  // namespace

CliChild::CliChild(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, so all must outlive the posix_spawn call below; argv[0]
  // is the program.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  // A failed pipe returns with no child: pid_ stays 0 and both descriptors stay -1.
  if (pipe(out) != 0) return;
  if (pipe(err) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The child keeps no read end of its own, so once the test closes out_ through CloseOut, the
  // child's writes find no reader.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  // Standard input from /dev/null, as in a script: no terminal to end a batch from.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // posix_spawn does not search PATH, so program must be a path.
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
  posix_spawn_file_actions_destroy(&actions);
  // Without closing the parent's write ends, the pipes would never reach end of file, even after
  // the child has exited.
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

CliChild::~CliChild() {
  if (pid_ != 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

void CliChild::Gather(std::chrono::milliseconds limit) {
  std::array<pollfd, 2> fds{{{out_, POLLIN, 0}, {err_, POLLIN, 0}}};
  if (poll(fds.data(), fds.size(), static_cast<int>(limit.count())) <= 0) return;
  std::array<char, kReadChunkBytes> chunk{};
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // POLLHUP counts as well, so a pipe whose writer has gone is still read: read gives 0 there
    // and nothing is appended.
    if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
    const ssize_t got = read(fds[i].fd, chunk.data(), chunk.size());
    // At most 4096 bytes from each pipe per call; more output needs further calls.
    if (got > 0) (i == 0 ? out_text_ : err_text_).append(chunk.data(), static_cast<size_t>(got));
  }
}

bool CliChild::WaitForErr(const std::string& text, std::chrono::milliseconds limit) {
  return WaitFor(err_text_, text, limit);
}

bool CliChild::WaitForOut(const std::string& text, std::chrono::milliseconds limit) {
  return WaitFor(out_text_, text, limit);
}

bool CliChild::WaitFor(const std::string& gathered, const std::string& text,
                       std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  // The search covers everything gathered so far, so text that arrived before the call returns
  // true without waiting.
  while (gathered.find(text) == std::string::npos) {
    if (SteadyClock::now() >= deadline) return false;
    Gather(kGatherStep);
  }
  return true;
}

void CliChild::CloseOut() {
  if (out_ >= 0) close(out_);
  out_ = -1;  // poll passes over a negative descriptor
}

void CliChild::Signal(int number) {
  if (pid_ != 0) kill(pid_, number);
}

int CliChild::Wait(std::chrono::milliseconds limit) {
  if (pid_ == 0) return -1;
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    Gather(kGatherStep);
    int status = 0;
    rusage usage{};
    // WNOHANG keeps the loop draining the pipes, because a child blocked on a full pipe would
    // never end.
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      pid_ = 0;
      cpu_ms_ = Ms(usage.ru_utime) + Ms(usage.ru_stime);
      // What is still in the pipes once the child has gone.
      for (int i = 0; i < 10; ++i) Gather(std::chrono::milliseconds(0));
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // A child ended by SIGINT (2) gives 130, as a shell reports it; any other status gives -1.
      return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }
    // On timeout the child keeps running; the destructor kills it.
    if (SteadyClock::now() >= deadline) return -1;
  }
}

}  // namespace trelvin2
