// What one port's run shows: the update's panel, and lines of the run's own (the port it opened,
// each unit's result) that must not mix with a bar drawn in place.
#pragma once

#include <string_view>

#include "loader/update_panel.h"

namespace trelvin2 {

class PortConsole : public UpdatePanel {
 public:
  // A line of the run's own.
  virtual void PrintLine(std::string_view text) = 0;
  // Ends a bar drawn in place, so that what follows starts on a line of its own.
  virtual void FinishBar() = 0;
};

}  // namespace trelvin2
