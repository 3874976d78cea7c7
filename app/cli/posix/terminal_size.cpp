#include "app/cli/posix/terminal_size.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace trelvin2 {
namespace {

// Lock-free, so the handler may set it; the ports' threads read it.
std::atomic<bool> resized{true};  // the first call asks
// Columns in the high half, rows in the low half: one value, so that a thread never pairs the
// width of one size with the height of another.
std::atomic<std::uint32_t> size_now{0};
static_assert(std::atomic<bool>::is_always_lock_free);

void NoteResize(int) { resized = true; }

std::uint32_t SizeNow() {
  if (resized.exchange(false)) {
    std::uint32_t found = 0;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      winsize size{};
      if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        found = (std::uint32_t{size.ws_col} << 16) | size.ws_row;
        break;
      }
    }
    size_now = found;
  }
  return size_now;
}

}  // namespace

void WatchTerminalSize() {
  struct sigaction action {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

int TerminalColumns() { return static_cast<int>(SizeNow() >> 16); }

int TerminalRows() { return static_cast<int>(SizeNow() & 0xFFFF); }

}  // namespace trelvin2
