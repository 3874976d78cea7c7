#include "app/cli/posix/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <streambuf>

namespace trelvin2 {
namespace {

// Big enough that a unit's trace (about 700 lines) goes out in a few writes.
constexpr std::size_t kBufferBytes = 8192;

class DescriptorBuf : public std::streambuf {
 public:
  explicit DescriptorBuf(int fd) : fd_(fd) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ~DescriptorBuf() override {
    sync();
    close(fd_);
  }
  DescriptorBuf(const DescriptorBuf&) = delete;
  DescriptorBuf& operator=(const DescriptorBuf&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Writes what is buffered; false once a write failed (the buffer is then dropped, so that a
  // full disk is reported once and not retried for every line).
  bool Drain() {
    const char* next = pbase();
    while (next < pptr() && !failed_) {
      const ssize_t put = write(fd_, next, static_cast<std::size_t>(pptr() - next));
      if (put > 0) {
        next += put;
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else {
        failed_ = true;  // ENOSPC, EIO, EPIPE, or EAGAIN from a reader that fell behind
      }
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return !failed_;
  }

  int fd_;
  bool failed_ = false;
  std::array<char, kBufferBytes> buffer_{};
};

class TraceStream : public std::ostream {
 public:
  explicit TraceStream(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }

 private:
  DescriptorBuf buf_;
};

std::string OpenFailure(int error) {
  switch (error) {
    case ENXIO:
      return "ein FIFO, aus dem niemand liest";
    case EISDIR:
      return "ein Ordner";
    case ENOENT:
    case ENOTDIR:
      return "den Ordner gibt es nicht";
    case EACCES:
    case EPERM:
    case EROFS:
      return "keine Schreibrechte";
    default:
      return std::strerror(error);
  }
}

}  // namespace

std::unique_ptr<std::ostream> OpenTraceFile(const std::string& path, std::string& why) {
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != geteuid() &&
      link.st_uid != 0) {
    why = "ein Verweis eines anderen Benutzers";
    return nullptr;
  }
  // O_NONBLOCK: the open of a FIFO without a reader fails at once instead of waiting for ever.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = OpenFailure(errno);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
    // A file or a device takes the trace as it comes; only a pipe's reader may make us wait.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return std::make_unique<TraceStream>(fd);
}

bool TraceTargetShared(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace trelvin2
