#include "serial/posix/terminal_sessions.h"

#include "serial/posix/device_users.h"

namespace trelvin2 {

std::vector<pid_t> TerminalSessions::SessionsOf(dev_t rdev) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Timed from the walk's start: its first processes were read then.
  if (!walked_at_ || now - *walked_at_ >= life_) {
    walked_at_ = now;
    sessions_ = ControllingSessions(proc_dir_);
    ++walks_;
  }
  const auto found = sessions_.find(rdev);
  return found == sessions_.end() ? std::vector<pid_t>() : found->second;
}

int TerminalSessions::Walks() {
  std::lock_guard lock(mutex_);
  return walks_;
}

}  // namespace trelvin2
