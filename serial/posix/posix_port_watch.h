// The ports that come, go and change on Linux, seen through inotify.
//
// Watched: the device folder's own entries (the kernel's nodes, udev's aliases, links put there
// by a rule or by hand), every folder on the way from an alias to its node wherever that is
// (/dev/pts, /dev/serial/by-id, a virtual port under /tmp), the nodes of the ports (a change of
// mode or group, which udev makes a moment after the kernel made the node; a close, which is how
// a holder lets a port go) and the UUCP lock folder (a lock file taken away). udev's own monitor
// would see none of the links made outside a rule, nor a close, and needs udev's daemon, which a
// small guest or a container lacks. Nothing is polled: the descriptor is readable only when
// something changed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "serial/port_watch.h"
#include "serial/posix/com_names.h"
#include "serial/posix/posix_serial_link.h"

namespace trelvin2 {

class PosixPortWatch : public PortWatch {
 public:
  // Names the ports of device_dir as the link does today and, from now on, keeps the link's
  // names where they are while the watch lives; the link's lock folder is watched too.
  explicit PosixPortWatch(PosixSerialLink& link, std::string device_dir = kDeviceDir);
  ~PosixPortWatch() override;
  PosixPortWatch(const PosixPortWatch&) = delete;
  PosixPortWatch& operator=(const PosixPortWatch&) = delete;

  // Readable when something a port's name, node or lock depends on changed; -1 when the system
  // gave no watch (then the names stay as they were at the start).
  int Fd() const { return fd_; }
  // Why there is no watch (errno: the user's inotify instances used up, a device folder that
  // is not there); 0 while there is one.
  int StartError() const { return start_error_; }

  // Reads what made Fd readable, without waiting; true when it may concern a port. A close of a
  // node that this process made itself (a probe, told by OwnClose or by the link) is none: the
  // listing's own probes must not wake the watch that asked for them. Called by whoever wakes on
  // Fd, so that the descriptor does not stay readable.
  bool TakeNotice();

  // This process opened node (for writing, or read-only) and has closed it again: the notice of
  // that close is its own. The two kinds of close are told apart so that the system, which merges
  // a notice into an equal one still unread, never merges a serial program's close (its port is
  // open for writing) into the listing's read-only probe.
  void OwnClose(const std::string& node, bool for_writing);

  // Takes any notice first, follows the names and watches what they now depend on.
  std::vector<WatchedPort> Present() override;

  const ComNameMap& Names() const { return names_; }

  // From now on also watches path and what it leads to (its folder's entries, the
  // node's mode, group and closes), as it watches a com name's; "" watches none.
  void WatchPath(std::string path) {
    path_ = std::move(path);
    Arm();
  }

 private:
  // What one watch descriptor stands for; one folder may be more than one of these (the lock
  // folder inside the device folder, a chain's folder that is the device folder).
  struct Watched {
    std::string path;
    bool device_folder = false;     // entries that may be a port: comN, the node families
    bool lock_folder = false;       // the UUCP lock files
    bool node = false;              // a port's node: its mode, group and closes
    std::set<std::string> entries;  // a folder's entries on the way from an alias to its node
  };
  enum class Kind { kDeviceFolder, kLockFolder, kFolder, kNode };

  // Adds the watches for everything from path (a name) to the node it finally reaches.
  void WatchChain(const std::string& path, std::map<int, Watched>& armed);
  int Add(const std::string& path, std::uint32_t mask, Kind kind, std::map<int, Watched>& armed);
  // Watches what the names depend on now and drops the watches nothing depends on any more.
  void Arm();
  bool Concerns(const Watched& watched, std::uint32_t mask, std::string_view entry);

  PosixSerialLink& link_;
  std::string device_dir_;
  int fd_ = -1;
  int start_error_ = 0;
  ComNameMap names_;
  std::string path_;  // a port watched besides the com names (WatchPath)
  std::map<int, Watched> watched_;
  // By node and kind (IN_CLOSE_WRITE or IN_CLOSE_NOWRITE): closes of ours not yet read.
  std::map<std::pair<std::string, std::uint32_t>, int> own_closes_;
};

}  // namespace trelvin2
