#include "app/cli/posix/terminal_size.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

namespace trelvin2 {
namespace {

// Lock-free, so the handler may set it; the ports' threads read it.
std::atomic<bool> resized{true};  // the first call asks
std::atomic<int> columns{0};
static_assert(std::atomic<bool>::is_always_lock_free);

void NoteResize(int) { resized = true; }

}  // namespace

void WatchTerminalSize() {
  struct sigaction action {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

int TerminalColumns() {
  if (resized.exchange(false)) {
    int found = 0;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      winsize size{};
      if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        found = size.ws_col;
        break;
      }
    }
    columns = found;
  }
  return columns;
}

}  // namespace trelvin2
