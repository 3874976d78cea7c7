// The COM ports that come and go on Windows. The system's notice is WM_DEVICECHANGE, which it
// sends to every top-level window (the toolkit's windows take it); asked, the watch reads which
// of COM1 to COM9 the system knows now. Windows numbers its ports itself and keeps a number with
// its device, so no name moves.
#pragma once

#include <vector>

#include "serial/port_watch.h"

namespace trelvin2 {

class Win32PortWatch : public PortWatch {
 public:
  std::vector<WatchedPort> Present() override;
};

}  // namespace trelvin2
