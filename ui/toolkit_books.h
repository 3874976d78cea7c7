// The toolkits' shared half: the bookkeeping every Toolkit does alike, whatever its widgets.
// Windows by number in the order they were opened (new controls go into the last one), fonts
// and images by number behind non-zero handles, and the rule that says when the activation of
// one of the program's windows is the operator's doing. Each toolkit keeps only the calls to its
// widgets.
#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>
#include <vector>

namespace trelvin2 {

// The program's windows by number, and the order they were opened in.
template <class Window>
class WindowBook {
 public:
  Window* Find(int number) {
    const auto it = windows_.find(number);
    return it == windows_.end() ? nullptr : &it->second;
  }
  const Window* Find(int number) const {
    const auto it = windows_.find(number);
    return it == windows_.end() ? nullptr : &it->second;
  }
  // The number of the window for which match is true; -1 when none.
  template <class Match>
  int NumberOf(Match match) const {
    for (const auto& [number, window] : windows_) {
      if (match(window)) return number;
    }
    return -1;
  }
  void Add(int number, Window window) {
    windows_.insert_or_assign(number, std::move(window));
    std::erase(order_, number);
    order_.push_back(number);
  }
  void Remove(int number) {
    windows_.erase(number);
    std::erase(order_, number);
  }
  // The window opened last that is still there: new controls go into it. -1 when none.
  int Last() const { return order_.empty() ? -1 : order_.back(); }
  // The same, leaving out number (the window that is about to go).
  int LastBesides(int number) const {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      if (*it != number) return *it;
    }
    return -1;
  }
  bool Empty() const { return order_.empty(); }
  const std::map<int, Window>& All() const { return windows_; }
  void Clear() {
    order_.clear();
    windows_.clear();
  }

 private:
  std::map<int, Window> windows_;
  std::vector<int> order_;  // window numbers, the last opened at the back
};

// Fonts or images by number. Each load gets a new non-zero handle (0 means none); a handle stays
// valid until Clear, since controls may still show what it stands for after its number was
// loaded again.
template <class Resource>
class ResourceBook {
 public:
  int Add(int number, Resource resource) {
    const int handle = next_handle_++;
    by_handle_.insert_or_assign(handle, std::move(resource));
    handle_of_[number] = handle;
    return handle;
  }
  const Resource* Find(int handle) const {
    const auto it = by_handle_.find(handle);
    return it == by_handle_.end() ? nullptr : &it->second;
  }
  int HandleOf(int number) const {
    const auto it = handle_of_.find(number);
    return it == handle_of_.end() ? 0 : it->second;
  }
  // Calls release on every resource, then forgets them all.
  template <class Release>
  void Clear(Release release) {
    for (auto& [handle, resource] : by_handle_) release(resource);
    by_handle_.clear();
    handle_of_.clear();
  }
  void Clear() {
    Clear([](Resource&) {});
  }

 private:
  std::map<int, Resource> by_handle_;
  std::map<int, int> handle_of_;  // number -> handle
  int next_handle_ = 1;
};

// Which window stays in front. The activation of one of the program's windows is reported
// (kWindowActivated) only when the program wants another in front and that one had been the
// active window since: so the activations that merely follow the program's own OpenWindow,
// ActivateWindow and CloseWindow stay silent. Where a window manager moves its focus about for a
// while after a window appeared (Wine's X11 driver), activations within settle of the program's
// choice are not the operator's either.
class FrontWindowRule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FrontWindowRule(Clock::duration settle = Clock::duration::zero()) : settle_(settle) {}

  // The program opened or activated number (-1: none); active_now when it already is.
  void Want(int number, bool active_now) {
    wanted_ = number;
    since_ = Clock::now();
    confirmed_ = active_now;
  }
  int Wanted() const { return wanted_; }
  // Window number became active; true when that is to be reported.
  bool Activated(int number) {
    if (number < 0) return false;
    if (number == wanted_) {
      confirmed_ = true;
      return false;
    }
    return confirmed_ && Clock::now() - since_ >= settle_;
  }
  void Reset() { Want(-1, false); }

 private:
  Clock::duration settle_;
  int wanted_ = -1;         // the window opened or activated last by the program
  bool confirmed_ = false;  // ... and it has been the active window since
  Clock::time_point since_{};
};

}  // namespace trelvin2
