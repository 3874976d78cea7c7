// What the kernel tells every user, through /proc, about the processes that use a device node:
// whose controlling terminal it is, who flock()s it, who has it open.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace trelvin2 {

// The session and tty_nr fields of a /proc/<pid>/stat line. false when the line does not hold
// them. The command name in parentheses is the process's own choice (any bytes but NUL, spaces and
// parentheses too), so the fields are counted from the last ')'.
bool ParseProcStat(std::string_view line, long* session, long* tty_nr);

// The session (its leader's PID) whose controlling terminal is the tty with device number
// rdev: a login shell, a terminal emulator's shell, a getty on a serial console. 0 when none.
// Read from the tty_nr field of /proc/<pid>/stat, which every user may read.
pid_t ControllingSessionOf(dev_t rdev, const std::string& proc_dir = "/proc");

// Every tty that is some session's controlling terminal, by device number, with that session as
// ControllingSessionOf names it: one walk through /proc answers for every tty at once.
std::unordered_map<dev_t, pid_t> ControllingSessions(const std::string& proc_dir = "/proc");

// The process holding a flock() on the file with this device and inode number, 0 when none
// or unknown (from /proc/locks).
pid_t FlockHolderOf(dev_t dev, ino_t inode, const std::string& proc_dir = "/proc");

// A process other than ours with real_path open, 0 when none is seen: other users' descriptors
// are visible to root only.
pid_t OtherProcessWithOpen(const std::string& real_path, const std::string& proc_dir = "/proc");

}  // namespace trelvin2
