// What the port window's list shows, item by item, and how it follows the ports that come and go
// while the window is open.
#pragma once

#include <string>
#include <vector>

#include "serial/port_watch.h"
#include "serial/serial_link.h"
#include "ui/toolkit.h"

namespace trelvin2 {

class ShownPorts {
 public:
  ShownPorts(Toolkit& tk, SerialLink& link) : tk_(tk), link_(link) {}

  // Probes com1 to com9 (open at 19200 8N1, close) and lists the free ones; selects the first.
  // Returns how many were found. present: the watch's ports, asked before the probes, so that
  // each listed port is known by its device from the start.
  int Discover(const std::vector<WatchedPort>& present = {});

  // Brings the list to the ports present now: a port that went is taken out, one that came is
  // probed as discovery probes and listed, in its number's place, when it is free. The choice
  // stays on its device; when that device went, nothing is chosen until a port comes.
  void Follow(const std::vector<WatchedPort>& present);

  // Puts text into the window's message field.
  void ShowMessage(const std::string& text);

 private:
  struct Item {
    std::string name;
    std::string device;  // the watch's key of its device (WatchedPort), "" where none is known
  };

  // The message the ports' state calls for, where there is one; the last such message goes once
  // its state has gone.
  void ShowStateMessage();

  // Probes name; lists it at index when it is free, known by device. Returns whether it was
  // listed.
  bool ProbeAndList(const std::string& name, std::size_t index, const std::string& device);

  Toolkit& tk_;
  SerialLink& link_;
  std::vector<Item> items_;  // as the list shows them, by ascending number
  std::string message_;      // what the window's message field shows
  // What the ports' state last put there (a denial, no port at all), "" when nothing: it goes
  // with that state, while another message (a failed open) stays until the next one.
  std::string state_message_;
  SerialLink::AccessDenial first_denial_;
};

}  // namespace trelvin2
