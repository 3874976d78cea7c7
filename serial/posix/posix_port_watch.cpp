#include "serial/posix/posix_port_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace trelvin2 {
namespace {

// What happens to a port's entry: made (a node, a link), removed, renamed into or out of the
// folder, or given its mode and group (udev does that a moment after the kernel made the node,
// and only then may the operator open it). Opening, reading and writing a node are no change.
constexpr std::uint32_t kEntryChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;

bool MayBeAPort(std::string_view entry) { return ComNumber(entry) || InNodeFamily(entry); }

}  // namespace

PosixPortWatch::PosixPortWatch(PosixSerialLink& link, std::string device_dir)
    : link_(link), device_dir_(std::move(device_dir)) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    start_error_ = errno;
  } else if (inotify_add_watch(fd_, device_dir_.c_str(), kEntryChanges) < 0) {
    start_error_ = errno;
    close(fd_);
    fd_ = -1;
  }
  names_ = MapComNames(device_dir_, ConsoleNodes());
  link_.UseComNames(&names_);
}

PosixPortWatch::~PosixPortWatch() {
  link_.UseComNames(nullptr);
  if (fd_ >= 0) close(fd_);
}

bool PosixPortWatch::TakeNotice() {
  if (fd_ < 0) return false;
  bool concerns_a_port = false;
  // Aligned as struct inotify_event wants; room for many events per read.
  alignas(inotify_event) std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t got = read(fd_, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: all taken
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      // A queue that overflowed lost events: anything may have changed.
      if ((event.mask & IN_Q_OVERFLOW) != 0) concerns_a_port = true;
      if (event.len > 0) {
        const char* name = buffer.data() + at + sizeof event;
        if (MayBeAPort(std::string_view(name, strnlen(name, event.len)))) concerns_a_port = true;
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return concerns_a_port;
}

std::vector<WatchedPort> PosixPortWatch::Present() {
  TakeNotice();
  names_ = FollowComNames(names_, device_dir_, ConsoleNodes());
  std::vector<WatchedPort> present;
  for (int n = 1; n <= kComNameCount; ++n) {
    const std::string& path = names_[static_cast<std::size_t>(n - 1)];
    if (path.empty()) continue;
    const PortIdentity port = ResolvePort(path);
    if (port.Found()) present.push_back({"com" + std::to_string(n), port.device.Key(), port.node});
  }
  return present;
}

}  // namespace trelvin2
