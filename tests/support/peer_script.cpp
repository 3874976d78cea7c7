/*
 * Builds a scripted peer's timed events, each sending one letter at a fixed spacing.
 */
#include "tests/support/peer_script.h"

namespace trelvin2 {

std::vector<PeerEvent> ByteEvery(int every_ms, int count) {
  std::vector<PeerEvent> events;
  for (int i = 0; i < count; ++i) {
    // Event i is due at i * every_ms and carries letter i mod 26, so the 27th is 'a' again.
    events.push_back({i * every_ms, std::string(1, static_cast<char>('a' + i % 26))});
  }
  return events;
}

}  // namespace trelvin2
