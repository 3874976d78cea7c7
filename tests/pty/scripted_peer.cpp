/*
 * Plays the script on its own thread, waiting for each event's time counted from start_; the
 * destructor sets stop_ under the mutex and wakes the thread, so a pending wait ends at once and
 * later events are skipped.
 */
#include "tests/pty/scripted_peer.h"

#include <unistd.h>

namespace trelvin2 {

// thread_ is declared last, so it starts only after script_ and start_ are set.
ScriptedPeer::ScriptedPeer(PtyPair& pty, std::vector<PeerEvent> script)
    : pty_(pty),
      script_(std::move(script)),
      start_(std::chrono::steady_clock::now()),
      thread_([this] { Run(); }) {}

ScriptedPeer::~ScriptedPeer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ScriptedPeer::Run() {
  for (const PeerEvent& event : script_) {
    {
      std::unique_lock lock(mutex_);
      // The predicate returns true once stop_ is set, even before the deadline.
      if (wake_.wait_until(lock, start_ + std::chrono::milliseconds(event.at_ms),
                           [this] { return stop_; })) {
        return;
      }
    }
    if (event.hang_up) {
      pty_.CloseMaster();
      return;
    }
    // A failed write ends the script early.
    if (write(pty_.master(), event.bytes.data(), event.bytes.size()) < 0) return;
  }
}

}  // namespace trelvin2
