#include "serial/posix/posix_serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "serial/posix/com_names.h"
#include "serial/posix/exclusive_open.h"
#include "serial/posix/latency_timer.h"
#include "serial/posix/line_settings.h"
#include "serial/posix/port_check.h"
#include "serial/posix/receive_trigger.h"
#include "serial/posix/timed_read.h"
#include "serial/posix/timed_write.h"

namespace trelvin2 {
namespace {

// A node's name for people: the path below the device folder ("ttyUSB0", "pts/3"), else the path
// as it is.
std::string NodeLabel(const std::string& real_path) {
  const std::string below = NodeInDeviceDir(real_path);
  return below.empty() ? real_path : below;
}

// The device path on Windows is "\\.\" + name + NUL in a 12-byte buffer: 7 characters at most.
constexpr std::size_t kMaxDeviceNameLength = 7;

// Raises DTR and lowers RTS, as the Windows mode parser with RTS control disabled leaves them.
// A pty has no modem lines and refuses both: nothing to do about it.
void SetModemLines(int fd) {
  const int rts = TIOCM_RTS;
  const int dtr = TIOCM_DTR;
  ioctl(fd, TIOCMBIC, &rts);
  ioctl(fd, TIOCMBIS, &dtr);
}

// constant + multiplier x length, held at the largest int for lengths no caller would ask for.
int TotalLimitMs(int constant_ms, int multiplier_ms, std::int32_t length) {
  const std::int64_t limit = constant_ms + std::int64_t{multiplier_ms} * length;
  return static_cast<int>(std::min<std::int64_t>(limit, std::numeric_limits<int>::max()));
}

// Gives back what the link changed on an open port; the descriptor stays open.
void Unclaim(int fd, bool low_latency = false, const ReceiveTrigger& trigger = {}) {
  if (low_latency) EndLowLatency(fd);
  PutBackReceiveTrigger(trigger);
  ReleaseExclusive(fd);
}

}  // namespace

PosixSerialLink::PosixSerialLink(std::string device_dir, std::string lock_dir,
                                 std::string sysfs_dir)
    : device_dir_(std::move(device_dir)),
      lock_dir_(std::move(lock_dir)),
      sysfs_dir_(std::move(sysfs_dir)) {}

PosixSerialLink::~PosixSerialLink() {
  for (auto& [handle, port] : open_ports_) {
    Unclaim(port.fd, port.low_latency, port.trigger);
    CloseNode(port.fd, port.node);
    port.locks.Release();
  }
}

std::optional<PosixSerialLink::WaitFallback> PosixSerialLink::TakeWaitFallback() {
  return std::exchange(wait_fallback_, std::nullopt);
}

std::string PosixSerialLink::DevicePath(std::string_view device_name) const {
  const std::optional<int> number = ComNumber(device_name);
  if (!number) return {};
  const auto index = static_cast<std::size_t>(*number - 1);
  if (names_ != nullptr) return (*names_)[index];
  return MapComNames(device_dir_, ConsoleNodes())[index];
}

void PosixSerialLink::CloseNode(int fd, const std::string& node) {
  close(fd);
  if (own_closes_) own_closes_(node);
}

int PosixSerialLink::Descriptor(PortHandle port) const {
  const auto found = open_ports_.find(port);
  return found == open_ports_.end() ? -1 : found->second.fd;
}

// The handshake mode is always 0 (no flow control), which is what every port gets here.
// Queue sizes have no counterpart on Linux: the tty layer sizes its buffers itself, so both are
// ignored, as Windows ignores them when either is 0.
PortHandle PosixSerialLink::SerialOpen(std::string_view mode_text, std::int32_t /*handshake*/,
                                       std::int32_t /*receive_queue*/,
                                       std::int32_t /*transmit_queue*/) {
  const std::string_view name = ModeDeviceName(mode_text);
  last_denial_ = {};
  last_refusal_ = PortCheck{PortVerdict::kNoDevice, std::string(name), 0, {}, {}};
  if (name.empty() || name.size() > kMaxDeviceNameLength) return 0;
  const std::string path = DevicePath(name);
  if (path.empty()) return 0;
  return SerialOpenResolved(ResolvePort(path, sysfs_dir_), mode_text);
}

PortIdentity PosixSerialLink::Resolve(std::string_view name) const {
  if (ComNumber(name).has_value()) return ResolvePort(DevicePath(name), sysfs_dir_);
  if (name.find('/') == std::string_view::npos && LooksLikePlace(name)) {
    // A place names whichever node the adapter plugged there has now.
    for (const std::string& node : SerialNodes(device_dir_, sysfs_dir_)) {
      PortIdentity identity = ResolvePort(node, sysfs_dir_);
      if (identity.Found() && identity.place.place == name) return identity;
    }
    PortIdentity nothing_there;
    nothing_there.path = std::string(name);
    return nothing_there;
  }
  return ResolvePort(std::string(name), sysfs_dir_);
}

PortHandle PosixSerialLink::SerialOpenPath(const std::string& path, std::string_view mode_text) {
  return SerialOpenResolved(ResolvePort(path, sysfs_dir_), mode_text);
}

PortHandle PosixSerialLink::SerialOpenResolved(const PortIdentity& port,
                                               std::string_view mode_text) {
  last_denial_ = {};
  last_refusal_ = PortCheck{PortVerdict::kNoDevice, port.path, 0, {}, {}};
  if (!port.Found()) return 0;
  const std::string& path = port.path;
  const std::string& real_path = port.node;
  // Every check that can refuse the port comes before the first change to the line: a port that
  // is someone's terminal or another program's line keeps its settings.
  last_refusal_ =
      CheckHoldersByName(path, real_path, lock_dir_, "/proc", pass_own_locks_, sessions_);
  if (!last_refusal_.Free()) return 0;

  // The node itself, not the name anew: no link is followed between the check and the open.
  // O_NONBLOCK: neither the open nor any later read or write may wait on modem lines;
  // O_NOCTTY: a port is never this process's controlling terminal.
  const int fd = open(real_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) {
      last_denial_ = {real_path, NodeGroup(real_path), NodeLabel(real_path)};
      last_refusal_.verdict = PortVerdict::kNoPermission;
      last_refusal_.group = last_denial_.group;
    } else if (errno == EBUSY) {
      last_refusal_.verdict = PortVerdict::kExclusive;  // TIOCEXCL refuses everyone but root
    } else {
      last_refusal_.verdict = PortVerdict::kNoDevice;
    }
    return 0;
  }
  // Another adapter that took the node's name since it was resolved is not the port checked.
  if (!OpenedAsResolved(fd, port)) {
    last_refusal_.verdict = PortVerdict::kOtherDevice;
    CloseNode(fd, real_path);
    return 0;
  }
  // A node without a UART behind it (the spare ttyS nodes) fails here: it is not a port.
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    last_refusal_.verdict = PortVerdict::kNotAPort;
    CloseNode(fd, real_path);
    return 0;
  }
  // Our own terminal under another name, or a line another program holds: refused before our
  // exclusive flag or lock touches it.
  last_refusal_ = CheckHoldersByDescriptor(fd, real_path);
  if (!last_refusal_.Free() || !ClaimExclusive(fd)) {
    if (last_refusal_.Free()) last_refusal_.verdict = PortVerdict::kExclusive;
    CloseNode(fd, real_path);
    return 0;
  }
  // Other serial programs (minicom, cu, ...) look for lock files, not for our flock.
  UucpLocks locks;
  if (!locks.Take(lock_dir_, LockNamesToTake(path, real_path))) {
    Unclaim(fd);
    CloseNode(fd, real_path);
    last_refusal_ =
        CheckHoldersByName(path, real_path, lock_dir_, "/proc", pass_own_locks_, sessions_);
    if (last_refusal_.Free()) last_refusal_.verdict = PortVerdict::kLockFile;
    return 0;
  }
  last_refusal_ = PortCheck{PortVerdict::kFree, real_path, 0, {}, {}};

  // Settings that cannot be parsed or applied leave the port as it is, open all the same.
  const std::optional<LineSettings> settings = ParseLineSettings(mode_text);
  if (settings && ApplyLineSettings(*settings, tio) && tcsetattr(fd, TCSANOW, &tio) == 0) {
    SetModemLines(fd);
  }
  const bool low_latency = AskForLowLatency(fd);
  // After the settings: the driver sets its FIFO up again when the port opens.
  ReceiveTrigger trigger = LowerReceiveTrigger(real_path);

  ArrivalWatch arrivals = WatchArrivals(fd);
  if (!arrivals.Watching() && !wait_fallback_seen_) {
    wait_fallback_seen_ = true;
    wait_fallback_ = WaitFallback{real_path, arrivals.refusal()};
  }
  const PortHandle handle = next_handle_++;
  open_ports_[handle] = OpenPort{fd,          real_path,          std::move(locks),
                                 low_latency, std::move(trigger), std::move(arrivals)};
  return handle;
}

int PosixSerialLink::SerialWrite(PortHandle port, const std::uint8_t* bytes, std::int32_t length) {
  const int fd = Descriptor(port);
  if (fd < 0 || length < 0 || (bytes == nullptr && length > 0)) return 0;
  const int limit_ms =
      TotalLimitMs(kWriteTotalTimeoutConstantMs, kWriteTotalTimeoutMultiplierMs, length);
  return TimedWrite(fd, bytes, length, limit_ms) ? 1 : 0;
}

int PosixSerialLink::SerialRead(PortHandle port, std::uint8_t* buffer, std::int32_t length) {
  const int fd = Descriptor(port);
  if (fd < 0 || length < 0 || (buffer == nullptr && length > 0)) return 0;
  if (length == 0) return 1;
  const int limit_ms =
      TotalLimitMs(kReadTotalTimeoutConstantMs, kReadTotalTimeoutMultiplierMs, length);
  return TimedRead(fd, buffer, length, kReadIntervalTimeoutMs, limit_ms).ok ? 1 : 0;
}

std::int32_t PosixSerialLink::SerialBytesWaiting(PortHandle port) {
  const int fd = Descriptor(port);
  int waiting = 0;
  if (fd < 0 || ioctl(fd, FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

std::int32_t PosixSerialLink::SerialWaitForBytes(PortHandle port, std::int32_t count,
                                                 std::int32_t limit_ms, Clock& clock) {
  const auto found = open_ports_.find(port);
  ArrivalWatch none;
  ArrivalWatch& arrivals = found == open_ports_.end() ? none : found->second.arrivals;
  const std::uint32_t start = clock.TickMs();
  for (;;) {
    const std::int32_t waiting = SerialBytesWaiting(port);
    if (waiting >= count) return waiting;
    const std::int32_t elapsed = TickDiff(clock.TickMs(), start);
    if (elapsed > limit_ms) return waiting;
    // Asleep until bytes come or, at the latest, the first tick past the limit; the next turn
    // counts the bytes before it looks at the clock, so bytes that came in time always count,
    // even after a stall of the machine.
    arrivals.Wait(static_cast<int>(std::min<std::int64_t>(std::int64_t{limit_ms} + 1 - elapsed,
                                                          std::numeric_limits<int>::max())));
  }
}

void PosixSerialLink::SerialClose(PortHandle port) {
  const auto found = open_ports_.find(port);
  if (found == open_ports_.end()) return;
  Unclaim(found->second.fd, found->second.low_latency, found->second.trigger);
  CloseNode(found->second.fd, found->second.node);
  open_ports_.erase(found);  // and with it our lock files
}

bool PosixSerialLink::PortLost(PortHandle port) {
  const int fd = Descriptor(port);
  if (fd < 0) return false;
  // A hung-up line (the pty's other end closed, a USB adapter gone) reports POLLHUP or POLLERR at
  // once and for good; a silent line reports nothing.
  pollfd line{fd, 0, 0};
  if (poll(&line, 1, 0) == 1 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) != 0 && (errno == EIO || errno == ENXIO || errno == ENODEV);
}

std::string PosixSerialLink::DescribePort(std::string_view device_name) {
  if (!ComNumber(device_name).has_value()) return {};
  return Resolve(device_name).node;
}

}  // namespace trelvin2
