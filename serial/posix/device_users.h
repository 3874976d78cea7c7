// What the kernel tells every user, through /proc, about the processes that use a device node:
// whose controlling terminal it is, who flock()s it, who has it open.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trelvin2 {

// The session and tty_nr fields of a /proc/<pid>/stat line. false when the line does not hold
// them. The command name in parentheses is the process's own choice (any bytes but NUL, spaces and
// parentheses too), so the fields are counted from the last ')'.
bool ParseProcStat(std::string_view line, long* session, long* tty_nr);

// The sessions (their leaders' PIDs) whose controlling terminal is a tty with device number
// rdev: a login shell, a terminal emulator's shell, a getty on a serial console; each once, none
// when no session has it. Read from the tty_nr field of /proc/<pid>/stat, which every user may
// read. A pty's number is unique only within its devpts instance (a container's or chroot's own
// /dev/pts/0 is 136:0 as the host's is), so one number may be several sessions' terminal.
std::vector<pid_t> ControllingSessionsOf(dev_t rdev, const std::string& proc_dir = "/proc");

// Every tty that is some session's controlling terminal, by device number, with its sessions as
// ControllingSessionsOf names them: one walk through /proc answers for every tty at once.
std::unordered_map<dev_t, std::vector<pid_t>> ControllingSessions(
    const std::string& proc_dir = "/proc");

// Whether a Unix98 pty's slave is the device with this number: its number alone does not tell
// which devpts instance it belongs to.
bool IsPtySlave(dev_t rdev);

// Whether process pid has the file with this device and inode number open on a descriptor;
// nullopt when its descriptors are not ours to read (another user's process) or it is gone.
std::optional<bool> HasFileOpen(pid_t pid, dev_t dev, ino_t inode,
                                const std::string& proc_dir = "/proc");

// The process holding a flock() on the file with this device and inode number, 0 when none
// or unknown (from /proc/locks).
pid_t FlockHolderOf(dev_t dev, ino_t inode, const std::string& proc_dir = "/proc");

// A process other than ours with real_path open, 0 when none is seen: other users' descriptors
// are visible to root only.
pid_t OtherProcessWithOpen(const std::string& real_path, const std::string& proc_dir = "/proc");

}  // namespace trelvin2
