// Sleeping until bytes arrive on a serial descriptor, without reading them.
#pragma once

namespace trelvin2 {

// Wakes its waiter at every arrival of bytes on fd (edge-triggered epoll). A level-triggered poll
// would report the line readable at once, again and again, while one byte of an awaited two
// waits: a spin for the time the second byte takes on the line. Here each arrival wakes the
// waiter once; a hang-up wakes it once, and after that only the time limit does.
class ArrivalWatch {
 public:
  ArrivalWatch() = default;
  explicit ArrivalWatch(int fd);
  ~ArrivalWatch();
  ArrivalWatch(ArrivalWatch&& other) noexcept;
  ArrivalWatch& operator=(ArrivalWatch&& other) noexcept;
  ArrivalWatch(const ArrivalWatch&) = delete;
  ArrivalWatch& operator=(const ArrivalWatch&) = delete;

  // Sleeps until bytes arrive (or arrived since the last wait) or at least limit_ms have passed.
  // It may return earlier (a signal, an arrival before the call): the caller counts the bytes and
  // its time and decides. Without a watch (none could be made) it sleeps out limit_ms.
  void Wait(int limit_ms);

 private:
  int epoll_fd_ = -1;
};

}  // namespace trelvin2
