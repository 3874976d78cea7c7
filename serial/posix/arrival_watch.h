// Sleeping until bytes arrive on a serial descriptor, without reading them.
#pragma once

namespace trelvin2 {

// Wakes its waiter at every arrival of bytes on fd (edge-triggered epoll). A level-triggered poll
// would report the line readable at once, again and again, while one byte of an awaited two
// waits: a spin for the time the second byte takes on the line. Here each arrival wakes the
// waiter once; a hang-up wakes it once, and after that only the time limit does.
//
// Where the system refuses the epoll (the process's descriptor limit, the user's limit of epoll
// watches), the watch polls the descriptor itself: a wait with no bytes waiting sleeps in poll
// until the first comes; a wait with some already there (poll would report them at once) sleeps
// one short step, so that the caller counts again soon after the next byte. Either way a wait
// ends soon after the bytes come, never only at its limit.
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
  // It may return earlier (a signal, an arrival before the call, a step while bytes wait): the
  // caller counts the bytes and its time and decides. Without a descriptor it sleeps out
  // limit_ms.
  void Wait(int limit_ms);

  // Whether the epoll watch was made; when not, refusal() is the system's errno for it and the
  // waits poll instead.
  bool Watching() const { return epoll_fd_ >= 0; }
  int refusal() const { return refusal_; }

 private:
  void PollForArrival(int limit_ms);

  int fd_ = -1;
  int epoll_fd_ = -1;
  int refusal_ = 0;
  bool hung_up_ = false;  // the polled line reported a hang-up once
};

}  // namespace trelvin2
