// The ports among com1 to com9 as they come and go while the program runs. The platform's watch
// learns of a change from the system's own notice (a descriptor or a window message that the
// toolkit's event wait watches); asked, it tells which names stand for a device now.
#pragma once

#include <string>
#include <vector>

namespace trelvin2 {

struct WatchedPort {
  std::string name;  // "com3"
  // The device it reaches, as a key two looks at one device share (the node's device number on
  // POSIX, the port's number on Windows, which keeps it with its device): another device is
  // another port, even under the same name and node.
  std::string device;
  std::string label;  // what it stands for, for people ("/dev/ttyUSB0", Windows' friendly name)
  bool operator==(const WatchedPort&) const = default;
};

class PortWatch {
 public:
  virtual ~PortWatch() = default;

  // The names that stand for a device now, by ascending number. A name keeps its device for as
  // long as that device is there: the numbers never move under the operator's eyes.
  virtual std::vector<WatchedPort> Present() = 0;
};

}  // namespace trelvin2
