#include "serial/posix/posix_port_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace trelvin2 {
namespace {

namespace fs = std::filesystem;

// What happens to an entry of a folder: made (a node, a link), removed, renamed into or out of the
// folder, or given its mode and group.
constexpr std::uint32_t kEntryChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
// What happens to a node itself: its mode or group (only then may the operator open it), and a
// close, read-only or not, which is how a holder lets a port go. Opening, reading and writing
// are no change.
constexpr std::uint32_t kNodeChanges = IN_ATTRIB | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
// Links on the way from an alias to its node; beyond that the system's own limit for a path
// (ELOOP) would refuse it too.
constexpr int kMaxLinkHops = 40;
// Lock files are named LCK..<node> (the UUCP convention minicom, cu and the link follow).
constexpr std::string_view kLockPrefix = "LCK..";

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
  // The link's descriptors are open for writing.
  link_.TellOwnCloses([this](const std::string& node) { OwnClose(node, true); });
  Arm();
}

PosixPortWatch::~PosixPortWatch() {
  link_.TellOwnCloses(nullptr);
  link_.UseComNames(nullptr);
  if (fd_ >= 0) close(fd_);
}

int PosixPortWatch::Add(const std::string& path, std::uint32_t mask, Kind kind,
                        std::map<int, Watched>& armed) {
  // IN_MASK_ADD: one inode reached by two paths keeps what both need.
  const int wd = inotify_add_watch(fd_, path.c_str(), mask | IN_MASK_ADD);
  if (wd < 0) return -1;
  Watched& watched = armed[wd];
  if (watched.path.empty()) watched.path = path;
  watched.device_folder = watched.device_folder || kind == Kind::kDeviceFolder;
  watched.lock_folder = watched.lock_folder || kind == Kind::kLockFolder;
  watched.node = watched.node || kind == Kind::kNode;
  return wd;
}

void PosixPortWatch::WatchChain(const std::string& start, std::map<int, Watched>& armed) {
  fs::path path = fs::path(start).lexically_normal();
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    // The entry's folder, or the nearest folder above it that exists: what makes the missing
    // folder (a virtual port's, a by-id folder before the first adapter) is seen there.
    fs::path folder = path.parent_path();
    fs::path entry = path.filename();
    std::error_code error;
    while (!folder.empty() && !fs::is_directory(folder, error) && folder != folder.root_path()) {
      entry = folder.filename();
      folder = folder.parent_path();
    }
    const int wd = Add(folder.string(), kEntryChanges, Kind::kFolder, armed);
    if (wd >= 0) armed[wd].entries.insert(entry.string());
    if (entry != path.filename()) return;  // the rest of the way is not there yet

    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return;
    if (!S_ISLNK(info.st_mode)) {
      // Known by its real path, as the link and the listing tell their own closes.
      if (!S_ISDIR(info.st_mode)) Add(RealPath(path.string()), kNodeChanges, Kind::kNode, armed);
      return;
    }
    const fs::path target = fs::read_symlink(path, error);
    if (error) return;
    path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
  }
}

void PosixPortWatch::Arm() {
  if (fd_ < 0) return;
  std::map<int, Watched> armed;
  Add(device_dir_, kEntryChanges, Kind::kDeviceFolder, armed);
  if (!link_.LockDir().empty()) {
    Add(link_.LockDir(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR,
        Kind::kLockFolder, armed);
  }
  // Every alias, also one whose target is not there (yet), and every node a name stands for.
  for (int n = 1; n <= kComNameCount; ++n) {
    WatchChain((fs::path(device_dir_) / ("com" + std::to_string(n))).string(), armed);
  }
  for (const std::string& path : names_) {
    if (!path.empty()) WatchChain(path, armed);
  }
  if (!path_.empty()) WatchChain(path_, armed);
  for (const auto& [wd, watched] : watched_) {
    if (armed.find(wd) == armed.end()) inotify_rm_watch(fd_, wd);
  }
  watched_ = std::move(armed);
}

void PosixPortWatch::OwnClose(const std::string& node, bool for_writing) {
  ++own_closes_[{node, for_writing ? IN_CLOSE_WRITE : IN_CLOSE_NOWRITE}];
}

bool PosixPortWatch::Concerns(const Watched& watched, std::uint32_t mask, std::string_view entry) {
  if (entry.empty()) {
    if (!watched.node) return false;
    if ((mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0) {
      const auto own = own_closes_.find({watched.path, mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)});
      if (own != own_closes_.end() && own->second > 0) {
        --own->second;
        return false;
      }
    }
    return true;
  }
  return (watched.device_folder && MayBeAPort(entry)) ||
         (watched.lock_folder && entry.starts_with(kLockPrefix)) ||
         watched.entries.count(std::string(entry)) != 0;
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
      const auto watched = watched_.find(event.wd);
      if (watched != watched_.end() && (event.mask & IN_IGNORED) == 0) {
        const char* name = buffer.data() + at + sizeof event;
        const std::string_view entry =
            event.len > 0 ? std::string_view(name, strnlen(name, event.len)) : std::string_view();
        if (Concerns(watched->second, event.mask, entry)) concerns_a_port = true;
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  // Every close of ours has been read by now (a close queues its notice before it returns): a
  // count left over is of a node that was not watched then, and must not hide another's close.
  own_closes_.clear();
  return concerns_a_port;
}

std::vector<WatchedPort> PosixPortWatch::Present() {
  TakeNotice();
  names_ = FollowComNames(names_, device_dir_, ConsoleNodes());
  Arm();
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
