#include "serial/posix/latency_timer.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace trelvin2 {

bool AskForLowLatency(int fd) {
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
  if ((info.flags & ASYNC_LOW_LATENCY) != 0) return false;
  info.flags |= ASYNC_LOW_LATENCY;
  // Refused by drivers that do not let this user change serial info: the port works all the same.
  return ioctl(fd, TIOCSSERIAL, &info) == 0;
}

void EndLowLatency(int fd) {
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY) == 0) return;
  info.flags &= ~ASYNC_LOW_LATENCY;
  [[maybe_unused]] const int refused = ioctl(fd, TIOCSSERIAL, &info);
}

}  // namespace trelvin2
