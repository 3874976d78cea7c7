#include "serial/posix/arrival_watch.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <utility>

namespace trelvin2 {

ArrivalWatch::ArrivalWatch(int fd) : epoll_fd_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_fd_ < 0) return;
  epoll_event watched{};
  watched.events = EPOLLIN | EPOLLET;
  watched.data.fd = fd;
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &watched) != 0) {
    close(epoll_fd_);
    epoll_fd_ = -1;
  }
}

ArrivalWatch::~ArrivalWatch() {
  if (epoll_fd_ >= 0) close(epoll_fd_);
}

ArrivalWatch::ArrivalWatch(ArrivalWatch&& other) noexcept
    : epoll_fd_(std::exchange(other.epoll_fd_, -1)) {}

ArrivalWatch& ArrivalWatch::operator=(ArrivalWatch&& other) noexcept {
  if (this != &other) {
    if (epoll_fd_ >= 0) close(epoll_fd_);
    epoll_fd_ = std::exchange(other.epoll_fd_, -1);
  }
  return *this;
}

void ArrivalWatch::Wait(int limit_ms) {
  if (limit_ms <= 0) return;
  if (epoll_fd_ < 0) {
    poll(nullptr, 0, limit_ms);
    return;
  }
  epoll_event arrived{};
  epoll_wait(epoll_fd_, &arrived, 1, limit_ms);
}

}  // namespace trelvin2
