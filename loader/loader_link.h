// The byte-level conventions of the Trelvin 2 boot loader: one-letter commands, three-byte
// addresses, and two-byte acknowledgements made of the letter and '!'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "loader/answer_times.h"
#include "loader/open_port.h"

namespace trelvin2 {

// The loader's commands, one letter each; every one but the start byte is answered with its
// letter and '!'.
inline constexpr char kConnectCommand = 'D';  // after a reset: "are you there?"
inline constexpr char kAddressCommand = 'A';  // three address bytes follow
inline constexpr char kEraseCommand = 'C';    // erases the 64-byte row at the address
inline constexpr char kLoadCommand = 'B';     // eight bytes follow, into the write buffer
inline constexpr char kWriteCommand = 'W';    // writes the buffer at the address
// Tells the loader to start the device's firmware; it answers nothing.
inline constexpr std::uint8_t kStartByte = 'S';

// The loader answers a command within this time; at 19200 baud its two bytes take about 1 ms.
inline constexpr std::int32_t kAckWaitMs = 20;
inline constexpr std::int16_t kAckLength = 2;  // the letter and '!'
// The latest an acknowledgement still counts: after the 20-ms wait, the read of its first byte
// still waits up to the port's 100 + 10 ms for one byte, and the second follows it at once.
inline constexpr std::int32_t kAckLimitMs =
    kAckWaitMs + kReadTotalTimeoutConstantMs + kReadTotalTimeoutMultiplierMs;

// One write of one byte; the result is not examined, a lost byte shows as a missing answer.
void SendByte(OpenPort& port, std::uint8_t value);
void SendCommand(OpenPort& port, char letter);

// The loader takes 24-bit addresses: one write of the low three bytes, least significant first.
// The top byte is dropped.
void SendAddress(OpenPort& port, std::uint32_t address);

// Waits, without servicing the window, until count bytes wait in the input queue or more than
// limit_ms have passed on the port's clock (SerialLink::SerialWaitForBytes: the moments of a
// tight loop of questions, without its spinning). A count of 0 or less returns at once.
void WaitForReply(OpenPort& port, std::int32_t limit_ms, std::int16_t count);

// count one-byte reads, each within the port's read limits. A byte that does not arrive leaves
// a NUL in its place, which no loader reply contains, so the reply can never match by accident.
std::string ReadReply(OpenPort& port, int count);

// Waits for and reads the two-byte acknowledgement of letter. The input queue is never emptied
// first: a stray byte from before becomes the start of this reply and fails it. A taken
// acknowledgement's time, from the call to its last byte read, goes into slowest where it is the
// slowest so far.
bool ExpectAck(OpenPort& port, char letter, std::optional<AnswerTime>* slowest = nullptr);

}  // namespace trelvin2
