#include "app/cli/posix/port_access.h"

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "app/posix/close_signals.h"
#include "loader/open_port.h"
#include "serial/posix/com_names.h"
#include "serial/posix/port_check.h"
#include "text/outside_text.h"

namespace trelvin2 {

std::string WatchRefusal(int error, const std::string& device_dir) {
  switch (error) {
    case EMFILE:
      return "die Grenze für inotify-Instanzen (fs.inotify.max_user_instances) oder offene "
             "Dateien ist erreicht";
    case ENFILE:
      return "die Grenze des Systems für offene Dateien ist erreicht";
    case ENOSPC:
      return "die Grenze für inotify-Überwachungen (fs.inotify.max_user_watches) ist erreicht";
    case ENOENT:
    case ENOTDIR:
      return "den Ordner " + device_dir + " gibt es nicht";
    case EACCES:
      return "keine Leserechte für " + device_dir;
    default:
      return std::strerror(error);
  }
}

namespace {

// The check's own sentence, with the holder's program name where /proc tells it ("minicom").
std::string HolderText(const PortCheck& check) {
  std::string text = DescribePortCheck(check);
  if (check.holder == 0) return text;
  std::ifstream comm("/proc/" + std::to_string(check.holder) + "/comm");
  std::string program;
  std::getline(comm, program);
  return program.empty() ? text : text + " (" + ShowOutsideText(program) + ")";
}

// One port's line of the listing: what the name stands for, where it sits, and whether it is free,
// by the same checks an open runs, without an open that would touch the line's settings.
PortListing Listed(const std::string& name, const PortIdentity& identity,
                   const std::string& lock_dir, PosixPortWatch* watch) {
  PortListing port;
  port.name = name;
  if (!identity.Found()) return port;
  port.label = identity.node;
  port.device = identity.device.Key();
  port.place = identity.place.place;
  port.vendor_id = identity.place.vendor_id;
  port.product_id = identity.place.product_id;
  port.product = identity.place.product;
  port.serial = identity.place.serial;
  const PortCheck check = CheckPort(identity, lock_dir);
  if (check.opened && watch != nullptr) watch->OwnClose(identity.node, false);
  switch (check.verdict) {
    case PortVerdict::kFree:
      port.state = PortListing::State::kFree;
      break;
    case PortVerdict::kNoDevice:
    case PortVerdict::kNotAPort:
    case PortVerdict::kOtherDevice:
      port.state = PortListing::State::kMissing;
      break;
    case PortVerdict::kNoPermission:
      port.state = PortListing::State::kNotPermitted;
      break;
    default:
      port.state = PortListing::State::kHeld;
      port.holder = HolderText(check);
      break;
  }
  return port;
}

}  // namespace

bool CliPortNameOk(std::string_view name) {
  return ComNumber(name).has_value() || name.find('/') != std::string_view::npos ||
         LooksLikePlace(name);
}

PortHandle OpenCliPort(PosixSerialLink& link, const PortIdentity& port) {
  return link.SerialOpenResolved(port, kLoaderLineSettings);
}

std::string CliRefusalReason(const PosixSerialLink& link) {
  const PortCheck& check = link.LastRefusal();
  return check.Free() ? std::string() : HolderText(check);
}

std::vector<PortListing> ListCliPorts(PosixSerialLink& link, const std::string& lock_dir,
                                      PosixPortWatch* watch) {
  std::vector<PortListing> ports;
  std::set<std::string> listed;  // the nodes shown so far, so that no port shows twice
  auto list = [&](const std::string& name, const PortIdentity& identity) {
    PortListing port = Listed(name, identity, lock_dir, watch);
    if (identity.Found()) listed.insert(identity.node);
    ports.push_back(std::move(port));
  };
  for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
    const std::string name = "com" + std::to_string(n);
    list(name, link.Resolve(name));
  }
  // Every other port by its node; the system's consoles are the machine's own lines, which no
  // com name stands for either.
  const std::vector<std::string> consoles = ConsoleNodes();
  for (const std::string& node : SerialNodes(link.DeviceDir())) {
    const PortIdentity identity = ResolvePort(node);
    if (!identity.Found() || listed.contains(identity.node)) continue;
    if (std::find(consoles.begin(), consoles.end(), identity.node) != consoles.end()) continue;
    list(node, identity);
  }
  return ports;
}

std::function<WatchWake()> StartCliPortWatch(PosixSerialLink& link, const std::string& device_dir,
                                             std::unique_ptr<PosixPortWatch>& watch,
                                             std::string& why) {
  watch = std::make_unique<PosixPortWatch>(link, device_dir);
  if (watch->Fd() < 0) {
    why = WatchRefusal(watch->StartError(), device_dir);
    return {};
  }
  return [&watch] {
    for (;;) {
      if (CaughtCloseSignal() != 0) return WatchWake::kCloseRequest;
      // Standard output asks for no event: poll reports its errors all the same, POLLERR for a
      // pipe whose reader closed it (| grep -m1), POLLHUP for a terminal that hung up. SIGPIPE
      // is ignored, so nothing else would tell the watch that no one reads it any more.
      std::array<pollfd, 3> waits{
          {{CloseSignalFd(), POLLIN, 0}, {watch->Fd(), POLLIN, 0}, {STDOUT_FILENO, 0, 0}}};
      // No time limit: nothing is polled, the process sleeps until a port, a signal or the end
      // of its reader comes.
      if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) {
        return WatchWake::kCloseRequest;
      }
      if (CaughtCloseSignal() != 0) return WatchWake::kCloseRequest;
      if ((waits[2].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WatchWake::kOutputGone;
      if ((waits[1].revents & POLLIN) != 0 && watch->TakeNotice()) {
        watch->Present();  // the names follow the ports before they are listed
        return WatchWake::kChange;
      }
    }
  };
}

}  // namespace trelvin2
