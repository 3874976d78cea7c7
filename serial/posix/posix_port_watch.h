// The ports that come and go on Linux, seen through inotify on the device folder.
//
// The folder's own entries are where every name the tool offers lives: the kernel's nodes
// (ttyUSB0, ttyACM0, ttyS0, made in devtmpfs as the driver binds), udev's aliases (a rule's
// SYMLINK+="com1") and links made by hand (ln -s ... /dev/com2). inotify reports all of them, and
// the change of mode or group udev makes after a node appeared, without udev's daemon (a small
// guest, a container) and without waking while nothing changes. udev's own monitor would miss
// the links made by hand.
#pragma once

#include <string>
#include <vector>

#include "serial/port_watch.h"
#include "serial/posix/com_names.h"
#include "serial/posix/posix_serial_link.h"

namespace trelvin2 {

class PosixPortWatch : public PortWatch {
 public:
  // Names the ports of device_dir as the link does today and, from now on, keeps the link's
  // names where they are while the watch lives.
  explicit PosixPortWatch(PosixSerialLink& link, std::string device_dir = kDeviceDir);
  ~PosixPortWatch() override;
  PosixPortWatch(const PosixPortWatch&) = delete;
  PosixPortWatch& operator=(const PosixPortWatch&) = delete;

  // Readable when an entry of the folder came, went, was renamed or changed its mode or owner;
  // -1 when the system gave no watch (then the names stay as they were at the start).
  int Fd() const { return fd_; }
  // Why there is no watch (errno: the user's inotify instances used up, a device folder that
  // is not there); 0 while there is one.
  int StartError() const { return start_error_; }

  // Reads what made Fd readable, without waiting; true when it may concern a port (a com name
  // or a node of the families that take one). Called by whoever wakes on Fd, so that the
  // descriptor does not stay readable.
  bool TakeNotice();

  // Takes any notice first and follows the names.
  std::vector<WatchedPort> Present() override;

  const ComNameMap& Names() const { return names_; }

 private:
  PosixSerialLink& link_;
  std::string device_dir_;
  int fd_ = -1;
  int start_error_ = 0;
  ComNameMap names_;
};

}  // namespace trelvin2
