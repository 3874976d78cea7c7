// Waiting for a descriptor until a point on the steady clock, below a millisecond if need be.
#pragma once

#include <chrono>

namespace trelvin2 {

enum class PollWait {
  kReady,        // the events asked for are there
  kInterrupted,  // a signal came: look again
  kTimedOut,     // until has passed
  kFailed,       // poll failed, or the line reports only a hang-up or an error
};

// Waits with ppoll for events (POLLIN or POLLOUT) on fd until the steady clock reaches until.
// When until has already passed it looks once without waiting: kReady if the events are there
// (they may have come in time while the thread was not running), else kTimedOut.
PollWait WaitForPoll(int fd, short events, std::chrono::steady_clock::time_point until);

}  // namespace trelvin2
