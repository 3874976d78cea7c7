#include "serial/posix/uucp_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "serial/posix/port_identity.h"

namespace trelvin2 {
namespace {

// A HDB lock file holds the PID as ten ASCII digits and a newline; the older binary form holds
// it as a 4-byte integer.
constexpr std::size_t kBinaryPidBytes = sizeof(std::int32_t);
// devpts' folder below the device folder: its nodes are named by number alone.
constexpr std::string_view kPtsFolder = "pts/";
// The kernel gives up on a chain of links after 40; real aliases are one or two links deep.
constexpr int kMaxLinksFollowed = 40;
// The process links of /proc (/dev/stdin -> /proc/self/fd/0) name a descriptor, not a line: their
// last part ("0") is some other line's lock name (pty 0's).
constexpr std::string_view kProcPrefix = "/proc/";

// The lock files this process made and holds for its open ports, each with how many of its ports
// hold it. Ports of a station open and close on threads of their own.
struct HeldLocks {
  std::mutex mutex;
  std::map<std::string, int> holders;
};

HeldLocks& Held() {
  static HeldLocks held;
  return held;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AddOnce(std::vector<std::string>& names, const std::string& name) {
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(name);
  }
}

}  // namespace

std::optional<pid_t> ParseLockPid(std::string_view content) {
  // Four bytes that are not all text are the binary form: its first byte may well be a digit
  // (PID 0x1234 starts with '4'), but its last is 0 for any PID the kernel hands out. Text may go
  // on after the number (some programs add their name).
  const bool binary = content.size() == kBinaryPidBytes &&
                      content.find_first_not_of(" \t\n0123456789") != std::string_view::npos;
  const std::size_t first = content.find_first_not_of(" \t");
  if (!binary && first != std::string_view::npos && content[first] >= '0' &&
      content[first] <= '9') {
    // from_chars refuses a number beyond the range before it is ever formed, however many
    // digits come and whatever the width of long.
    const std::size_t end =
        std::min(content.find_first_not_of("0123456789", first), content.size());
    std::int32_t pid = 0;
    const auto [stop, error] = std::from_chars(content.data() + first, content.data() + end, pid);
    if (error != std::errc() || stop != content.data() + end) return std::nullopt;
    return static_cast<pid_t>(pid);
  }
  if (binary) {
    std::int32_t pid = 0;
    std::memcpy(&pid, content.data(), kBinaryPidBytes);
    return static_cast<pid_t>(pid);
  }
  return std::nullopt;
}

namespace {

enum class LockState { kNone, kInvalid, kStale, kLive };

struct LockFile {
  LockState state = LockState::kNone;
  pid_t pid = 0;
};

// Reads a lock file without ever waiting: O_NONBLOCK so that a FIFO planted under the name
// cannot stall the open, O_NOFOLLOW so that a link cannot lead us elsewhere, and only a regular
// file is read at all, no more than its first bytes: QLockFile's files run past a hundred bytes
// (PID, program, host, machine id), and a lock of any size that names a live process holds.
LockFile ReadLockFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {errno == ENOENT ? LockState::kNone : LockState::kInvalid, 0};
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return {LockState::kInvalid, 0};
  }
  char text[kLockFileReadBytes];
  ssize_t size;
  do {
    size = read(fd, text, sizeof text);
  } while (size < 0 && errno == EINTR);
  close(fd);
  if (size <= 0) return {LockState::kInvalid, 0};
  const std::optional<pid_t> pid =
      ParseLockPid(std::string_view(text, static_cast<std::size_t>(size)));
  // PID 0 or less would address process groups, not a holder: such a file is garbage.
  if (!pid || *pid <= 0) return {LockState::kInvalid, 0};
  // EPERM: the process exists but belongs to another user, so it is alive all the same.
  const bool alive = kill(*pid, 0) == 0 || errno == EPERM;
  return {alive ? LockState::kLive : LockState::kStale, *pid};
}

// Writes our PID into a fresh file of the folder and links it to path: the lock appears whole
// or not at all, and link() fails if the name is taken. 0, or the errno of the failure.
int CreateLockFile(const std::string& lock_dir, const std::string& path) {
  std::string temp = lock_dir + "/LTMP.XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return errno;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  // Other users' programs read the lock: it must be readable whatever our umask is.
  const bool written = fchmod(fd, 0644) == 0 && write(fd, text, static_cast<std::size_t>(length)) ==
                                                    static_cast<ssize_t>(length);
  close(fd);
  const int result = !written ? EIO : link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  unlink(temp.c_str());
  return result;
}

}  // namespace

std::vector<std::string> LockNamesToCheck(const std::string& path, const std::string& real_path) {
  std::vector<std::string> names = LockNamesToTake(path, real_path);
  // The links between: /dev/com1 may point at /dev/serial/by-id/usb-..., which points at the node,
  // and a program given the middle name locks that.
  std::string current = path;
  for (int step = 0; step < kMaxLinksFollowed; ++step) {
    char target[PATH_MAX];
    const ssize_t size = readlink(current.c_str(), target, sizeof target - 1);
    if (size <= 0) break;
    std::string next(target, static_cast<std::size_t>(size));
    if (next.front() != '/') next = current.substr(0, current.rfind('/') + 1) + next;
    if (!next.starts_with(kProcPrefix)) AddOnce(names, BaseName(next));
    current = next;
  }
  const std::string below = NodeInDeviceDir(real_path);
  if (below.starts_with(kPtsFolder)) {
    const std::string number = below.substr(kPtsFolder.size());
    AddOnce(names, "pts_" + number);
    AddOnce(names, "pts-" + number);
  }
  return names;
}

std::vector<std::string> LockNamesToTake(const std::string& path, const std::string& real_path) {
  std::vector<std::string> names;
  if (!path.starts_with(kProcPrefix)) AddOnce(names, BaseName(path));
  AddOnce(names, BaseName(real_path));
  return names;
}

LockHolder LiveLockHolder(const std::string& lock_dir, const std::vector<std::string>& names,
                          bool pass_own_held) {
  for (const std::string& name : names) {
    const std::string file = lock_dir + "/LCK.." + name;
    if (pass_own_held) {
      HeldLocks& held = Held();
      std::lock_guard lock(held.mutex);
      if (held.holders.contains(file)) continue;
    }
    const LockFile lock = ReadLockFile(file);
    if (lock.state == LockState::kLive) return {lock.pid, file};
  }
  return {};
}

UucpLocks& UucpLocks::operator=(UucpLocks&& other) noexcept {
  if (this != &other) {
    Release();
    files_ = std::move(other.files_);
    other.files_.clear();
  }
  return *this;
}

bool UucpLocks::Take(const std::string& lock_dir, const std::vector<std::string>& names) {
  HeldLocks& held = Held();
  std::lock_guard hold(held.mutex);
  for (const std::string& name : names) {
    const std::string file = lock_dir + "/LCK.." + name;
    // Twice at most: once more after removing a stale lock.
    int error = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      error = CreateLockFile(lock_dir, file);
      if (error != EEXIST) break;
      const LockFile lock = ReadLockFile(file);
      if (lock.state == LockState::kLive && lock.pid != getpid()) {
        ReleaseHeld();
        return false;
      }
      // Made by this process for another of its ports: shared, and kept until both are closed.
      if (lock.state == LockState::kLive && held.holders.contains(file)) {
        ++held.holders[file];
        files_.push_back(file);
        break;
      }
      // A lock whose holder is gone is left over from a crash: take the name over, as minicom
      // does. Anything else under the name (our own lock, a file that is no lock) stays.
      if (lock.state != LockState::kStale || unlink(file.c_str()) != 0) break;
    }
    if (error == 0) {
      held.holders[file] = 1;
      files_.push_back(file);
    }
    // Any other failure (a folder we may not write, a full disk) leaves the name unannounced.
  }
  return true;
}

void UucpLocks::Release() {
  if (files_.empty()) return;
  HeldLocks& held = Held();
  std::lock_guard hold(held.mutex);
  ReleaseHeld();
}

void UucpLocks::ReleaseHeld() {
  HeldLocks& held = Held();
  for (const std::string& file : files_) {
    const auto found = held.holders.find(file);
    if (found != held.holders.end() && --found->second > 0) continue;  // another port holds it
    if (found != held.holders.end()) held.holders.erase(found);
    const LockFile lock = ReadLockFile(file);
    if (lock.pid == getpid()) unlink(file.c_str());
  }
  files_.clear();
}

}  // namespace trelvin2
