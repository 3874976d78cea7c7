#include "app/cli/posix/cli_port.h"

#include <algorithm>
#include <chrono>

#include "serial/place_name.h"

namespace trelvin2 {

std::string PosixCliPort::Place() {
  if (place_.empty()) {
    // A place with no adapter yet stands for itself.
    place_ = Identity().Found() || !LooksLikePlace(name_) ? Identity().place.place : name_;
  }
  return place_;
}

CliPort::AdapterWait PosixCliPort::AwaitAdapter(std::string& why) {
  why.clear();
  const std::string place = Place();
  if (place.empty() || !StartWatch(why)) return AdapterWait::kUnwatched;
  // Looked for once the watch runs, so that an adapter that comes in between is seen either way.
  for (;;) {
    PortIdentity identity = link_.Resolve(place);
    if (identity.Found()) {
      identity_ = std::move(identity);
      // Its node's mode, group and closes wake the open's retries.
      watch_->WatchPath(identity_->node);
      return AdapterWait::kBack;
    }
    bool readable = false;
    if (events_.WaitOrReadable(watch_->Fd(), -1, readable) != ConsoleEvents::Request::kNone) {
      return AdapterWait::kRequest;
    }
    // Whatever the notice was, the place is looked at again: a new node's entry, a link made to
    // it, a node given its place a moment after it appeared.
    if (readable) watch_->TakeNotice();
  }
}

bool PosixCliPort::RefusalMayPass() {
  switch (link_.LastRefusal().verdict) {
    case PortVerdict::kNoPermission:  // udev gives the group a moment after the node appears
    case PortVerdict::kLockFile:      // a probing program holds the new port a moment
    case PortVerdict::kFlock:
    case PortVerdict::kExclusive:
      return true;
    default:
      return false;
  }
}

bool PosixCliPort::StartWatch(std::string& why) {
  if (watch_) return true;
  watch_ = std::make_unique<PosixPortWatch>(link_, link_.DeviceDir());
  if (watch_->Fd() >= 0) return true;
  why = WatchRefusal(watch_->StartError(), link_.DeviceDir());
  watch_.reset();
  return false;
}

void PosixCliPort::AwaitPortChange(int limit_ms) {
  if (!watch_) {
    // The port was there when the batch began: its watch starts at its first refusal. What
    // changed before it started is unseen, so the open is tried again at once.
    std::string why;
    if (!StartWatch(why)) {
      events_.Wait(limit_ms);
    } else if (Identity().Found()) {
      watch_->WatchPath(Identity().node);
    }
    return;
  }
  // The retries' own opens and closes of the node are notices too, which the watch knows for
  // its own: they must not wake the wait, or each retry would call the next at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    bool readable = false;
    if (events_.WaitOrReadable(watch_->Fd(), std::max<int>(0, static_cast<int>(left.count())),
                               readable) != ConsoleEvents::Request::kNone ||
        !readable || watch_->TakeNotice()) {
      return;
    }
  }
}

}  // namespace trelvin2
