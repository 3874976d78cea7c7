#include "serial/posix/timed_wait.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace trelvin2 {

PollWait WaitForPoll(int fd, short events, std::chrono::steady_clock::time_point until) {
  using namespace std::chrono;
  const nanoseconds left = until - steady_clock::now();
  // Past until, the line is still looked at once, without waiting: a machine that stalled (the
  // thread not running for tens of milliseconds) may have carried the caller past its limit while
  // the bytes it waits for came in time. Only a look that finds nothing runs the limit out.
  const bool run_out = left <= nanoseconds::zero();
  const seconds whole = run_out ? seconds::zero() : duration_cast<seconds>(left);
  const timespec wait{static_cast<time_t>(whole.count()),
                      run_out ? 0L : static_cast<long>((left - whole).count())};
  pollfd entry{fd, events, 0};
  const int ready = ppoll(&entry, 1, &wait, nullptr);
  if (ready < 0) return errno == EINTR ? PollWait::kInterrupted : PollWait::kFailed;
  if (ready == 0) {
    // ppoll may wake a hair before until; the caller's next look decides.
    return run_out || steady_clock::now() >= until ? PollWait::kTimedOut : PollWait::kInterrupted;
  }
  if (entry.revents & events) return PollWait::kReady;
  return PollWait::kFailed;  // POLLHUP, POLLERR or POLLNVAL without the events asked for
}

}  // namespace trelvin2
