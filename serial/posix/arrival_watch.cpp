#include "serial/posix/arrival_watch.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace trelvin2 {
namespace {

// How long a polled wait sleeps while bytes already wait: a byte takes about half a millisecond
// at 19200 baud, so a reply's second byte is counted at most a millisecond after it came.
constexpr int kWaitingStepMs = 1;

}  // namespace

ArrivalWatch::ArrivalWatch(int fd) : fd_(fd), epoll_fd_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_fd_ < 0) {
    refusal_ = errno;
    return;
  }
  epoll_event watched{};
  watched.events = EPOLLIN | EPOLLET;
  watched.data.fd = fd;
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &watched) != 0) {
    refusal_ = errno;
    close(epoll_fd_);
    epoll_fd_ = -1;
  }
}

ArrivalWatch::~ArrivalWatch() {
  if (epoll_fd_ >= 0) close(epoll_fd_);
}

ArrivalWatch::ArrivalWatch(ArrivalWatch&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      epoll_fd_(std::exchange(other.epoll_fd_, -1)),
      refusal_(other.refusal_),
      hung_up_(other.hung_up_) {}

ArrivalWatch& ArrivalWatch::operator=(ArrivalWatch&& other) noexcept {
  if (this != &other) {
    if (epoll_fd_ >= 0) close(epoll_fd_);
    fd_ = std::exchange(other.fd_, -1);
    epoll_fd_ = std::exchange(other.epoll_fd_, -1);
    refusal_ = other.refusal_;
    hung_up_ = other.hung_up_;
  }
  return *this;
}

void ArrivalWatch::Wait(int limit_ms) {
  if (limit_ms <= 0) return;
  if (epoll_fd_ < 0) {
    PollForArrival(limit_ms);
    return;
  }
  epoll_event arrived{};
  epoll_wait(epoll_fd_, &arrived, 1, limit_ms);
}

void ArrivalWatch::PollForArrival(int limit_ms) {
  if (fd_ < 0 || hung_up_) {
    poll(nullptr, 0, limit_ms);
    return;
  }
  int waiting = 0;
  if (ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) {
    poll(nullptr, 0, std::min(limit_ms, kWaitingStepMs));
    return;
  }
  pollfd line{fd_, POLLIN, 0};
  // A hung-up line reports so at once and for good: told once, then only the limit ends a wait.
  if (poll(&line, 1, limit_ms) == 1 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    hung_up_ = true;
  }
}

}  // namespace trelvin2
