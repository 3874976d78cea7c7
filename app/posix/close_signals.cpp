#include "app/posix/close_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace trelvin2 {
namespace {

// Lock-free, so the handler may write it; atomic, because trelvin2-cli's ports read it from
// threads of their own while the handler runs on whichever thread the signal met.
std::atomic<int> caught_signal = 0;
static_assert(std::atomic<int>::is_always_lock_free);
int pipe_read_end = -1;
int pipe_write_end = -1;

extern "C" void NoteCloseSignal(int number) {
  int none = 0;
  caught_signal.compare_exchange_strong(none, number);
  const int saved_errno = errno;
  const char byte = 1;
  // One byte is enough to keep the read end readable; a full pipe changes nothing.
  [[maybe_unused]] const auto written = write(pipe_write_end, &byte, 1);
  errno = saved_errno;
}

// ThreadSanitizer's runtime sets up a thread's signal bookkeeping at the thread's first blocking
// call (poll, read, ...), and a signal whose handler runs while that setup is under way is
// noted in a second copy that the first then replaces: the signal is lost, and the handler never
// runs. A zero-length poll before the handlers exist has that setup done while no close signal
// can be lost. Other builds have no such runtime and skip it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

}  // namespace

bool WatchCloseSignals() {
  if (pipe_read_end >= 0) return true;
  if constexpr (kThreadSanitizer) poll(nullptr, 0, 0);
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  pipe_read_end = ends[0];
  pipe_write_end = ends[1];

  struct sigaction action {};
  action.sa_handler = NoteCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the serial waits retry on EINTR anyway; keep other calls simple
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  return true;
}

int CloseSignalFd() { return pipe_read_end; }

int CaughtCloseSignal() { return caught_signal; }

int ExitStatusAfterSignal(int normal_status) {
  const int caught = caught_signal;
  return caught != 0 ? 128 + caught : normal_status;
}

}  // namespace trelvin2
