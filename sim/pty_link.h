// The --link symlink to the pty slave (/dev/com1, say), made at start and removed at exit.
//
// A path that already exists is replaced only when it is a dangling symlink or one that this
// program made. This program records each link it makes in a small file of its own (the link's
// target and the process that made it) in RecordFolder(); a symlink whose record names its
// current target is ours. Anything else (a udev alias /dev/com1 -> ttyUSB0, a link of socat's, a
// file) is left alone. A link whose maker still runs is another simulator's and is refused too.
//
// The records live where only their owner can write, since the simulator often runs as root: a
// folder that belongs to another user, that others may write, or that is a symlink is refused;
// records are read without following symlinks and written by O_EXCL and rename.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelvin2::sim {

// $XDG_RUNTIME_DIR/trelvin2-sim where that is set; else /run/trelvin2-sim for root and
// /tmp/trelvin2-sim-UID for other users.
std::string RecordFolder();

// Opens folder (made, mode 0700, when missing) for the records: -1, with the reason in error,
// when it or the folder above it is not the caller's alone.
int OpenRecordFolder(const std::string& folder, std::string& error);

struct Record {
  long pid = 0;
  std::string target;
};

// The record's text "PID TARGET\n" (no more than its first 4095 bytes are read); nothing for a
// text that is no record.
std::optional<Record> ParseLinkRecord(std::string_view text);

class PtySymlink {
 public:
  PtySymlink() = default;
  ~PtySymlink();
  PtySymlink(const PtySymlink&) = delete;
  PtySymlink& operator=(const PtySymlink&) = delete;

  // Makes link_path a symlink to target; false, with a one-line reason in error, when link_path
  // exists and may not be replaced or the link cannot be made.
  bool Make(const std::string& link_path, const std::string& target, std::string& error);
  // Removes the link (only while it still points at this run's target) and its record.
  void Remove();

 private:
  std::string link_;
  std::string target_;
  std::string record_;  // the record's name in the folder
  int folder_fd_ = -1;
};

}  // namespace trelvin2::sim
