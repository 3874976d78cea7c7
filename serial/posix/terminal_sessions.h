// Whose controlling terminal a line is, asked by the opens of a station's many ports: one walk
// through /proc answers every open that comes soon after it, instead of one walk per port.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace trelvin2 {

// A walk reads the stat of every process on the machine, about a millisecond for a hundred: a
// station that walked once per port spread its ports' starts over 60 ms at 64 ports, more the
// more processes run. A station's ports all open well within this (64 in about 10 ms); a port
// opened later (an adapter back at its place, a retried refusal) walks afresh. Each answer is
// at most this old, where each port's own walk was up to a millisecond times the ports before it.
inline constexpr std::chrono::milliseconds kTerminalSessionsLife{100};

class TerminalSessions {
 public:
  explicit TerminalSessions(std::string proc_dir = "/proc",
                            std::chrono::milliseconds life = kTerminalSessionsLife)
      : proc_dir_(std::move(proc_dir)), life_(life) {}
  TerminalSessions(const TerminalSessions&) = delete;
  TerminalSessions& operator=(const TerminalSessions&) = delete;

  // The sessions whose controlling terminal a tty with device number rdev is, none when none
  // (ControllingSessionsOf), from a walk that began at most life ago. Any thread may ask.
  std::vector<pid_t> SessionsOf(dev_t rdev);

  // The walks through /proc made so far.
  int Walks();

 private:
  std::mutex mutex_;
  const std::string proc_dir_;
  const std::chrono::milliseconds life_;
  std::optional<std::chrono::steady_clock::time_point> walked_at_;
  std::unordered_map<dev_t, std::vector<pid_t>> sessions_;
  int walks_ = 0;
};

}  // namespace trelvin2
