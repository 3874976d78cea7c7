// What another program meets when it opens a line after us, as a line's next tool would: the
// exclusive flag (TIOCEXCL) and a flock are the holds we put on a port, and a released port
// keeps neither.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace trelvin2 {

// Success when another open of path gets the line with no exclusive flag and a flock of its own.
inline ::testing::AssertionResult FreeForAnother(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return ::testing::AssertionFailure() << path << " does not open";
  int exclusive = 1;
  const bool flag_read = ioctl(fd, TIOCGEXCL, &exclusive) == 0;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  if (!flag_read) return ::testing::AssertionFailure() << "TIOCGEXCL failed on " << path;
  if (exclusive != 0) return ::testing::AssertionFailure() << path << " is still exclusive";
  if (!locked) return ::testing::AssertionFailure() << path << " is still flocked";
  return ::testing::AssertionSuccess();
}

}  // namespace trelvin2
