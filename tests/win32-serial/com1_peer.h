// The Linux peer at the far end of COM1, steered through the line itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serial/serial_link.h"
#include "tests/support/peer_script.h"

namespace trelvin2 {

class Com1Peer {
 public:
  Com1Peer(SerialLink& link, PortHandle port) : link_(link), port_(port) {}

  // The peer sends the events' bytes at their times; false when the command could not go out.
  bool Play(const std::vector<PeerEvent>& events);
  // The peer sends back what it gets.
  bool Echo(const std::vector<std::uint8_t>& bytes);
  // The peer reports the line's settings as its end sees them (the peer's line report).
  bool AskLineReport();
  bool HangUp();
  // Stops a play and drops whatever the peer sent that nobody read, so the next case starts
  // from an empty line.
  void Quiet();

 private:
  bool Send(const std::vector<std::uint8_t>& command);

  SerialLink& link_;
  PortHandle port_;
};

}  // namespace trelvin2
