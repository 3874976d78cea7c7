// The host's framing, as the launcher's --host-framing file tells it to the bridge: Linux keeps
// no parity on a pty, so a host that wants parity writes "8E1" or "8O1" on the file's first line.
// Header-only: the bridge is a gpsim module built apart from the project's libraries.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

namespace trelvin2::chip {

struct HostParity {
  bool parity = false;
  bool odd = false;
};

// "8N1", "8E1" or "8O1" up to the end of the first line (a "\r" or blanks after it are a
// writer's habit); nothing for anything else, which leaves the pty's own settings in force.
inline std::optional<HostParity> ParseHostFraming(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  if (text == "8N1") return HostParity{false, false};
  if (text == "8E1") return HostParity{true, false};
  if (text == "8O1") return HostParity{true, true};
  return std::nullopt;
}

// A framing line and a little more: the longest valid first line is five bytes.
inline constexpr std::size_t kHostFramingReadBytes = 64;

// The file's framing, read before each byte: never waits (a FIFO under the name is refused, not
// read), reads no more than its first bytes, and takes only a regular file.
inline std::optional<HostParity> ReadHostFramingFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  char text[kHostFramingReadBytes];
  ssize_t size = -1;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    do {
      size = read(fd, text, sizeof text);
    } while (size < 0 && errno == EINTR);
  }
  close(fd);
  if (size <= 0) return std::nullopt;
  return ParseHostFraming(std::string_view(text, static_cast<std::size_t>(size)));
}

}  // namespace trelvin2::chip
