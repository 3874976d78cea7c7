// Whatever a program is started with (a service or a cron job may close its standard streams),
// its own descriptors must never take 0, 1 or 2: a pipe or a port there would receive what the
// program prints, or be read as the operator's input. Header-only, so that trelvin2-sim, which
// links none of the tool's libraries, shares it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace trelvin2 {

// Which of standard input, output and error were closed at the start.
using ClosedStreams = std::array<bool, 3>;

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, before the program opens
// anything of its own. false when /dev/null cannot be opened: the caller must end at once, since
// its next descriptor would land on a standard stream.
inline bool FillClosedStandardStreams(ClosedStreams& closed) {
  closed = {};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[static_cast<std::size_t>(fd)] = true;
    // The lowest free descriptor is fd itself: those below it are open by now.
    const int null = open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (null != fd) {
      if (null >= 0) close(null);
      return false;
    }
  }
  return true;
}

}  // namespace trelvin2
