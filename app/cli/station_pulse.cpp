/*
 * Keeps, for each port, an atomic deadline in steady-clock milliseconds that the port's thread
 * moves forward as it waits and works; Alive is false once any deadline has passed.
 */
#include "app/cli/station_pulse.h"

#include <limits>

namespace trelvin2 {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

}  // namespace

StationPulse::StationPulse(std::size_t ports, Ms grace, Ms now)
    : ports_(ports), grace_(grace), due_ms_(new std::atomic<std::int64_t>[ports]) {
  for (std::size_t i = 0; i < ports; ++i) due_ms_[i] = (now + grace).count();
}

void StationPulse::Waits(std::size_t port, Ms now, Ms limit) {
  // A negative limit gives kNever, so a port sleeping without a limit stays alive. For example,
  // now 1000, limit 500 and grace 2000 give a deadline of 3500.
  due_ms_[port] = limit.count() < 0 ? kNever : (now + limit + grace_).count();
}

void StationPulse::Works(std::size_t port, Ms now) { due_ms_[port] = (now + grace_).count(); }

void StationPulse::Ended(std::size_t port) { due_ms_[port] = kNever; }

bool StationPulse::Alive(Ms now) const {
  for (std::size_t i = 0; i < ports_; ++i) {
    if (now.count() > due_ms_[i]) return false;
  }
  return true;
}

}  // namespace trelvin2
