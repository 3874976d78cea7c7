// The open port the loader steps talk through, with the clock their waits are counted on.
#pragma once

#include "clock/clock.h"
#include "serial/serial_link.h"

namespace trelvin2 {

// The names the tool offers and takes: com1 to com9.
inline constexpr int kFirstComNumber = 1;
inline constexpr int kLastComNumber = 9;
// How the loader's port is opened: the mode after the device name, and the queues' sizes.
inline constexpr const char* kLoaderLineSettings = ":19200,n,8,1";
inline constexpr std::int32_t kQueueSize = 1024;

struct OpenPort {
  SerialLink& link;
  PortHandle handle = 0;  // the WorkingPort: open, at the loader's 19200 8N1
  Clock& clock;
};

}  // namespace trelvin2
