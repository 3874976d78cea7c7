// The baud rates termios has constants for, up to what RS232 adapters commonly reach: the one
// table for the serial link and for the tools that read a pty's speed (the chip's bridge, the pty
// peer of the tests). Header only, so that a gpsim module needs no library of the tool.
#pragma once

#include <termios.h>

#include <array>
#include <optional>
#include <utility>

namespace trelvin2 {

inline constexpr std::array<std::pair<int, speed_t>, 24> kTermiosSpeeds{{
    {50, B50},         {75, B75},         {110, B110},         {134, B134},
    {150, B150},       {200, B200},       {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {2000000, B2000000},
}};

// The constant for a rate in baud; nothing for a rate Linux has no constant for.
inline std::optional<speed_t> SpeedConstant(int baud) {
  for (const auto& [rate, constant] : kTermiosSpeeds) {
    if (rate == baud) return constant;
  }
  return std::nullopt;
}

// The rate in baud a constant stands for; nothing for B0 and constants beyond the table.
inline std::optional<int> BaudOfSpeed(speed_t speed) {
  for (const auto& [rate, constant] : kTermiosSpeeds) {
    if (constant == speed) return rate;
  }
  return std::nullopt;
}

}  // namespace trelvin2
