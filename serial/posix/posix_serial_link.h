// The serial link on Linux: termios, non-blocking descriptors and ppoll for the time limits.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "serial/posix/arrival_watch.h"
#include "serial/posix/com_names.h"
#include "serial/posix/port_check.h"
#include "serial/posix/receive_trigger.h"
#include "serial/posix/terminal_sessions.h"
#include "serial/posix/uucp_lock.h"
#include "serial/serial_link.h"

namespace trelvin2 {

class PosixSerialLink : public SerialLink {
 public:
  // device_dir holds the nodes and comN aliases (tests use a folder of links to ptys);
  // lock_dir is where serial programs leave their UUCP lock files, ours included; sysfs_dir is
  // where the kernel tells the ports' places (tests use a fake tree).
  explicit PosixSerialLink(std::string device_dir = kDeviceDir, std::string lock_dir = "/var/lock",
                           std::string sysfs_dir = kSysfsDir);
  ~PosixSerialLink() override;
  PosixSerialLink(const PosixSerialLink&) = delete;
  PosixSerialLink& operator=(const PosixSerialLink&) = delete;

  PortHandle SerialOpen(std::string_view mode_text, std::int32_t handshake,
                        std::int32_t receive_queue, std::int32_t transmit_queue) override;
  int SerialWrite(PortHandle port, const std::uint8_t* bytes, std::int32_t length) override;
  int SerialRead(PortHandle port, std::uint8_t* buffer, std::int32_t length) override;
  std::int32_t SerialBytesWaiting(PortHandle port) override;
  // Sleeps between the questions until bytes arrive or the limit's tick comes.
  std::int32_t SerialWaitForBytes(PortHandle port, std::int32_t count, std::int32_t limit_ms,
                                  Clock& clock) override;
  void SerialClose(PortHandle port) override;
  std::string DescribePort(std::string_view device_name) override;
  AccessDenial LastAccessDenial() override { return last_denial_; }
  bool PortLost(PortHandle port) override;

  // What a name stands for: com1 to com9 through the link's names, anything else as a path
  // (/dev/ttyUSB0, a /dev/serial/by-id link, an alias anywhere), resolved to its node and device.
  PortIdentity Resolve(std::string_view name) const;

  // Opens the node port was resolved to as SerialOpen opens a com name: exclusively, with the
  // same refusals and the line settings after mode_text's ':'. A node that is by now another
  // device than the one resolved is refused (kOtherDevice): what was checked is what is opened.
  PortHandle SerialOpenResolved(const PortIdentity& port, std::string_view mode_text);

  // Resolve(path), then SerialOpenResolved: for programs that take a device path from their user.
  PortHandle SerialOpenPath(const std::string& path, std::string_view mode_text);

  // This link is one port of a station whose names were all resolved to distinct devices: a lock
  // file this process holds for another of its ports (two aliases that end alike,
  // /dev/station/1/tty and /dev/station/2/tty) is no refusal. Every other refusal stays.
  void PassOwnStationLocks() { pass_own_locks_ = true; }

  // This link is one port of a station: whose terminal the line is, is asked of sessions, whose
  // walk through /proc the station's other ports share. sessions must outlive the link.
  void ShareTerminalSessions(TerminalSessions& sessions) { sessions_ = &sessions; }

  // From now on told is called with the node of every descriptor of a node the link closes (a
  // port, a probe, an open it refused): a port watch's notice of that close is the link's own.
  void TellOwnCloses(std::function<void(const std::string& node)> told) {
    own_closes_ = std::move(told);
  }

  // Where serial programs leave their UUCP lock files.
  const std::string& LockDir() const { return lock_dir_; }
  // Where the nodes and comN aliases are.
  const std::string& DeviceDir() const { return device_dir_; }
  const std::string& SysfsDir() const { return sysfs_dir_; }

  // After an open that yielded 0: why the port was refused (who holds it, no such node, no
  // permission). Free after a successful open.
  const PortCheck& LastRefusal() const { return last_refusal_; }

  // A port opened without an epoll watch (the system refused it: the process's descriptor limit,
  // the user's limit of epoll watches): its waits for bytes poll the line instead. node is the
  // port's node, error the system's errno.
  struct WaitFallback {
    std::string node;
    int error = 0;
  };
  // The first such port since the link was made, once: nullopt after that and when there is none.
  std::optional<WaitFallback> TakeWaitFallback();

  // The path comN stands for (an alias such as /dev/com1, or the node), "" when the name is not
  // one of com1 to com9 or has no device.
  std::string DevicePath(std::string_view device_name) const;

  // From now on the names stand for what names says (a port watch keeps it while ports come and
  // go, so that a name on show keeps its device); nullptr: mapped afresh at every use. names
  // must outlive its use here.
  void UseComNames(const ComNameMap* names) { names_ = names; }

 protected:
  // The watch that wakes the waits for bytes on an opened port's descriptor.
  virtual ArrivalWatch WatchArrivals(int fd) { return ArrivalWatch(fd); }

 private:
  // The descriptor of an open port, -1 for a handle that is not open.
  int Descriptor(PortHandle port) const;

  // Closes a descriptor of node and tells so.
  void CloseNode(int fd, const std::string& node);

  struct OpenPort {
    int fd = -1;
    std::string node;
    UucpLocks locks;           // our announcement of the hold, gone with the port
    bool low_latency = false;  // we set the driver's low-latency flag and clear it on close
    ReceiveTrigger trigger;    // the UART's receive trigger we lowered, put back on close
    ArrivalWatch arrivals;     // wakes a wait for bytes when some come
  };

  std::string device_dir_;
  std::string lock_dir_;
  std::string sysfs_dir_;
  const ComNameMap* names_ = nullptr;
  std::function<void(const std::string&)> own_closes_;
  // Handles count up from 1 and are never reused, so a stale handle cannot reach a newer port.
  std::map<PortHandle, OpenPort> open_ports_;
  AccessDenial last_denial_;
  PortCheck last_refusal_;
  PortHandle next_handle_ = 1;
  bool pass_own_locks_ = false;
  TerminalSessions* sessions_ = nullptr;  // nullptr: each open walks through /proc itself
  std::optional<WaitFallback> wait_fallback_;
  bool wait_fallback_seen_ = false;
};

}  // namespace trelvin2
