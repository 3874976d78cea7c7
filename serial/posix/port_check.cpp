#include "serial/posix/port_check.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "serial/posix/com_names.h"
#include "serial/posix/device_users.h"
#include "serial/posix/uucp_lock.h"

namespace trelvin2 {
namespace {

std::string HolderText(pid_t pid) {
  return pid > 0 ? " von Prozess " + std::to_string(pid) : std::string();
}

// Nodes that stand for some terminal rather than being one: /dev/tty (the opener's controlling
// terminal, whichever it is), /dev/console, /dev/tty0 (the active virtual console) and /dev/ptmx
// (a new pty master). None of them is a serial port.
bool IsTerminalAlias(dev_t rdev) {
  return (major(rdev) == 5 && minor(rdev) <= 2) || (major(rdev) == 4 && minor(rdev) == 0);
}

// Whether the device is the terminal on one of our own standard streams: the operator's terminal
// (/dev/stdin, /proc/self/fd/1), even where it is no session's controlling terminal. Only a
// terminal counts: a stream from /dev/null (cron, a service) makes /dev/null no one's terminal.
bool IsOwnTerminal(dev_t rdev) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const std::optional<DeviceId> stream = DeviceOfDescriptor(fd);
    if (stream && stream->character && stream->number == rdev && isatty(fd) == 1) return true;
  }
  return false;
}

// Of the sessions whose terminal has the node's number, the one whose terminal the node is; 0
// when none. On a pty the number names a line only within its devpts instance: a session there
// counts when its leader has this very node open, or when its descriptors are not ours to read.
// A chroot's or container's own /dev/pts/0 is then never taken for the host's.
pid_t SessionOfNode(const struct stat& node, const std::vector<pid_t>& sessions,
                    const std::string& proc_dir) {
  for (const pid_t session : sessions) {
    if (!IsPtySlave(node.st_rdev) ||
        HasFileOpen(session, node.st_dev, node.st_ino, proc_dir).value_or(true)) {
      return session;
    }
  }
  return 0;
}

}  // namespace

PortCheck CheckHoldersByName(const std::string& path, const std::string& real_path,
                             const std::string& lock_dir, const std::string& proc_dir,
                             bool pass_own_held, TerminalSessions* shared_walk) {
  PortCheck check;
  check.node = real_path;
  const LockHolder lock =
      LiveLockHolder(lock_dir, LockNamesToCheck(path, real_path), pass_own_held);
  if (lock.pid != 0) {
    check.verdict = PortVerdict::kLockFile;
    check.holder = lock.pid;
    check.lock_file = lock.file;
    return check;
  }
  struct stat info {};
  if (stat(real_path.c_str(), &info) != 0) {
    check.verdict = PortVerdict::kNoDevice;
    return check;
  }
  if (S_ISCHR(info.st_mode)) {
    if (IsTerminalAlias(info.st_rdev) || IsOwnTerminal(info.st_rdev)) {
      check.verdict = PortVerdict::kTerminal;
      check.holder = getsid(0);
    } else if (const pid_t session = SessionOfNode(
                   info,
                   shared_walk != nullptr ? shared_walk->SessionsOf(info.st_rdev)
                                          : ControllingSessionsOf(info.st_rdev, proc_dir),
                   proc_dir)) {
      check.verdict = PortVerdict::kTerminal;
      check.holder = session;
    }
  }
  return check;
}

PortCheck CheckHoldersByDescriptor(int fd, const std::string& real_path,
                                   const std::string& proc_dir) {
  PortCheck check;
  check.node = real_path;
  // Our own controlling terminal, however it was named (a symlink, /proc/self/fd/0): the kernel
  // tells its session only to the session's members and to a pty master's holder.
  pid_t session = 0;
  if (ioctl(fd, TIOCGSID, &session) == 0) {
    check.verdict = PortVerdict::kTerminal;
    check.holder = session;
    return check;
  }
  int exclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    check.verdict = PortVerdict::kExclusive;
    check.holder = OtherProcessWithOpen(real_path, proc_dir);
    return check;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    check.verdict = PortVerdict::kFlock;
    struct stat info {};
    if (fstat(fd, &info) == 0) check.holder = FlockHolderOf(info.st_dev, info.st_ino, proc_dir);
    return check;
  }
  flock(fd, LOCK_UN);
  return check;
}

bool OpenedAsResolved(int fd, const PortIdentity& port) {
  const std::optional<DeviceId> opened = DeviceOfDescriptor(fd);
  return opened && *opened == port.device;
}

std::string NodeGroup(const std::string& real_path) {
  struct stat info {};
  if (stat(real_path.c_str(), &info) != 0) return {};
  const group* entry = getgrgid(info.st_gid);
  return entry != nullptr && info.st_gid != 0 ? std::string(entry->gr_name) : std::string();
}

PortCheck CheckPort(const PortIdentity& port, const std::string& lock_dir,
                    const std::string& proc_dir) {
  if (!port.Found()) return {PortVerdict::kNoDevice, port.path, 0, {}, {}};
  const std::string& real_path = port.node;
  PortCheck check = CheckHoldersByName(port.path, real_path, lock_dir, proc_dir);
  if (!check.Free()) return check;

  // Read-only: every check below works so, and a close of ours is then told apart from the close
  // of a serial program, which has its port open for writing (a port watch wakes for that one).
  // Whether this user may write too, as the link's open asks, is the system's answer to access.
  const int fd = open(real_path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && faccessat(AT_FDCWD, real_path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    check.verdict = PortVerdict::kNoPermission;
    check.group = NodeGroup(real_path);
    close(fd);
    check.opened = true;
    return check;
  }
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) {
      check.verdict = PortVerdict::kNoPermission;
      check.group = NodeGroup(real_path);
    } else if (errno == EBUSY) {
      check.verdict = PortVerdict::kExclusive;  // TIOCEXCL refuses everyone but root
      check.holder = OtherProcessWithOpen(real_path, proc_dir);
    } else {
      check.verdict = PortVerdict::kNoDevice;
    }
    return check;
  }
  termios tio{};
  if (!OpenedAsResolved(fd, port)) {
    check.verdict = PortVerdict::kOtherDevice;
  } else if (tcgetattr(fd, &tio) != 0) {
    check.verdict = PortVerdict::kNotAPort;
  } else {
    check = CheckHoldersByDescriptor(fd, real_path, proc_dir);
  }
  close(fd);
  check.opened = true;
  return check;
}

std::string DescribePortCheck(const PortCheck& check) {
  const std::string& node = check.node;
  switch (check.verdict) {
    case PortVerdict::kFree:
      return node + " ist frei";
    case PortVerdict::kNoDevice:
      if (node.find('/') == std::string::npos && LooksLikePlace(node)) {
        return "am Platz " + node + " steckt kein serieller Adapter";
      }
      return node + " gibt es nicht";
    case PortVerdict::kNoPermission:
      return "Keine Berechtigung für " + node +
             (check.group.empty() ? std::string() : " (Gruppe " + check.group + ")");
    case PortVerdict::kNotAPort:
      return node + " ist keine serielle Schnittstelle";
    case PortVerdict::kLockFile:
      return node + " ist belegt: Sperrdatei " + check.lock_file + HolderText(check.holder);
    case PortVerdict::kTerminal:
      return node + " ist das Terminal einer Sitzung" + HolderText(check.holder);
    case PortVerdict::kFlock:
      return node + " ist belegt: gesperrt (flock)" + HolderText(check.holder);
    case PortVerdict::kExclusive:
      return node + " ist belegt: exklusiv geöffnet" + HolderText(check.holder);
    case PortVerdict::kOtherDevice:
      return node + " ist inzwischen ein anderes Gerät als das geprüfte";
  }
  return node;
}

}  // namespace trelvin2
