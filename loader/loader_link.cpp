/*
 * Puts the loader's commands, addresses and bytes on the port and reads its replies one byte at a
 * time. ExpectAck joins a bounded wait to a two-byte read, compares the result with the letter and
 * '!', and times only a matching answer on the port's clock.
 */
#include "loader/loader_link.h"

#include <array>

namespace trelvin2 {

void SendByte(OpenPort& port, std::uint8_t value) { port.link.SerialWrite(port.handle, &value, 1); }

void SendCommand(OpenPort& port, char letter) { SendByte(port, static_cast<std::uint8_t>(letter)); }

void SendAddress(OpenPort& port, std::uint32_t address) {
  // For example, 0x1D40 goes out as 0x40, 0x1D, 0x00.
  const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(address),
                                          static_cast<std::uint8_t>(address >> 8),
                                          static_cast<std::uint8_t>(address >> 16)};
  port.link.SerialWrite(port.handle, bytes.data(), static_cast<int>(bytes.size()));
}

void WaitForReply(OpenPort& port, std::int32_t limit_ms, std::int16_t count) {
  if (count <= 0) return;
  port.link.SerialWaitForBytes(port.handle, count, limit_ms, port.clock);
}

std::string ReadReply(OpenPort& port, int count) {
  std::string reply;
  for (int i = 0; i < count; ++i) {
    // The port leaves the buffer untouched when no byte comes; a fresh NUL for every read keeps
    // an earlier byte from standing in for the missing one.
    std::uint8_t byte = 0;
    port.link.SerialRead(port.handle, &byte, 1);
    reply.push_back(static_cast<char>(byte));
  }
  return reply;
}

bool ExpectAck(OpenPort& port, char letter, std::optional<AnswerTime>* slowest) {
  const std::uint32_t asked = port.clock.TickMs();
  WaitForReply(port, kAckWaitMs, kAckLength);
  // A wait that ran out still leads to the read, and the NULs it leaves fail this comparison.
  if (ReadReply(port, kAckLength) != std::string{letter, '!'}) return false;
  if (slowest != nullptr) {
    KeepSlowest(*slowest, {TickDiff(port.clock.TickMs(), asked), kAckLimitMs});
  }
  return true;
}

}  // namespace trelvin2
