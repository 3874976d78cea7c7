#include "app/cli/posix/signal_events.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "app/posix/close_signals.h"

namespace trelvin2 {

SignalEvents::SignalEvents() { WatchCloseSignals(); }

void SignalEvents::WatchInput() {
  watch_input_ = isatty(STDIN_FILENO) == 1;
  // A read of the terminal from a background process group would stop the program (SIGTTIN) in
  // the middle of a batch; ignored, such a read fails with EIO instead, and the wait below reads
  // only in the foreground anyway.
  if (watch_input_) signal(SIGTTIN, SIG_IGN);
}

bool SignalEvents::InputWatched() const {
  // Typing at the terminal belongs to the foreground job; "trelvin2-cli --repeat &" must neither
  // take the shell's input nor end its batch on it. Asked at every wait: fg and bg move the job.
  return watch_input_ && !input_ended_ && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

ConsoleEvents::Request SignalEvents::Pending() const {
  if (CaughtCloseSignal() != 0) return Request::kInterrupt;
  return input_ended_ ? Request::kEndOfInput : Request::kNone;
}

void SignalEvents::TakeInput() {
  std::lock_guard lock(input_mutex_);
  // Another port's wait may have read it since the poll: standard input blocks, so look again.
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (input_ended_ || poll(&input, 1, 0) != 1) return;
  std::array<char, 256> typed{};
  const ssize_t got = read(STDIN_FILENO, typed.data(), typed.size());
  // A line typed at the terminal (Enter) means nothing here; only the end of file counts. EIO is
  // a read from the background (the job was moved there since the wait began): no end of input.
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EIO)) {
    input_ended_ = true;
  }
}

ConsoleEvents::Request SignalEvents::Wait(int limit_ms) {
  bool readable = false;
  return WaitOrReadable(-1, limit_ms, readable);
}

ConsoleEvents::Request SignalEvents::WaitOrReadable(int fd, int limit_ms, bool& readable) {
  readable = false;
  if (Pending() != Request::kNone) return Pending();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    int wait_ms = -1;
    if (limit_ms >= 0) {
      // poll counts whole milliseconds: round up, so the wait never ends before its limit.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    // poll skips an entry whose descriptor is negative: fd -1 and an unwatched input ask nothing.
    std::array<pollfd, 3> watched{{{CloseSignalFd(), POLLIN, 0},
                                   {InputWatched() ? STDIN_FILENO : -1, POLLIN, 0},
                                   {fd, POLLIN, 0}}};
    const int ready = poll(watched.data(), watched.size(), wait_ms);
    if (ready > 0 && watched[1].fd >= 0 && (watched[1].revents & (POLLIN | POLLHUP)) != 0) {
      TakeInput();
    }
    if (Pending() != Request::kNone) return Pending();
    if (ready > 0 && fd >= 0 && (watched[2].revents & POLLIN) != 0) {
      readable = true;
      return Request::kNone;
    }
    if (ready == 0 || (ready < 0 && errno != EINTR)) return Request::kNone;
    // An interrupted poll, or typed input that ended nothing: wait for what is left.
  }
}

}  // namespace trelvin2
