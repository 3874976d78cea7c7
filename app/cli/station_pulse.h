// Whether a station is alive, for the service manager's watchdog: every port's thread passes
// through its waits (each with a time limit, or none while it sleeps until an adapter comes back
// at its place), and does little between them. A port is alive while it is inside a wait's limit,
// or has left its last wait less than `grace` ago; a thread that hangs (a lock never released, a
// system call that does not return) stops being alive within its limit and the grace, and the
// station stops telling the service manager so.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace trelvin2 {

class StationPulse {
 public:
  using Ms = std::chrono::milliseconds;  // since any fixed moment of the steady clock

  // now: when the ports' threads begin; each has the grace from then until it is first heard of.
  StationPulse(std::size_t ports, Ms grace, Ms now);

  // The port's thread enters a wait of limit (negative: without one) at now.
  void Waits(std::size_t port, Ms now, Ms limit);
  // The port's thread left its wait at now and works.
  void Works(std::size_t port, Ms now);
  // The port's run has ended: nothing more is asked of it.
  void Ended(std::size_t port);
  // Whether every port is alive at now.
  bool Alive(Ms now) const;

 private:
  // Per port, the moment it stops being alive unless it is heard of again.
  std::size_t ports_;
  Ms grace_;
  std::unique_ptr<std::atomic<std::int64_t>[]> due_ms_;
};

}  // namespace trelvin2
