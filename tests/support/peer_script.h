// What the far end of a serial line does in a test, as a script of timed events: the pty's
// scripted peer and the COM1 peer under Wine both play it.
#pragma once

#include <string>
#include <vector>

namespace trelvin2 {

struct PeerEvent {
  int at_ms;             // after the peer starts (has the script)
  std::string bytes;     // sent by the peer
  bool hang_up = false;  // the peer hangs up instead: the cable is pulled
};

// Bytes one at a time: count events of one byte each ('a', 'b', ...), every_ms apart, the first
// at once.
std::vector<PeerEvent> ByteEvery(int every_ms, int count);

}  // namespace trelvin2
