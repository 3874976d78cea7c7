// A toolkit's own queue of inputs, part of the toolkits' shared half. The widgets' signals or the
// window procedure only append to it; WaitEvent hands out one entry per call, so that inputs
// which piled up while the thread was busy with the device reach the program one at a time and
// in order, and a closed window's inputs go with it.
#pragma once

#include <algorithm>
#include <deque>

namespace trelvin2 {

struct QueuedEvent {
  int code = 0;
  int window = -1;
  int control = -1;
};

class EventQueue {
 public:
  void Post(const QueuedEvent& event) { queue_.push_back(event); }
  bool Empty() const { return queue_.empty(); }
  // The oldest event, removed; code 0 when there is none.
  QueuedEvent Take() {
    if (queue_.empty()) return {};
    const QueuedEvent event = queue_.front();
    queue_.pop_front();
    return event;
  }
  // Drops the events that came from window: its inputs go with it.
  void ForgetWindow(int window) {
    std::erase_if(queue_, [window](const QueuedEvent& e) { return e.window == window; });
  }
  void Clear() { queue_.clear(); }

 private:
  std::deque<QueuedEvent> queue_;
};

}  // namespace trelvin2
