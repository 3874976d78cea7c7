// A production line's mix of units, drawn at random per unit from a seed (--random-faults): most
// units are sound, some refuse a step, some lose their line in the middle of the update (the cable
// pulled at the device's end, the tool's port staying), a few are never reset at all.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace trelvin2::sim {

// Shares of a thousand units. A silent unit costs the tool its whole 30-s connect wait, so they
// are rare; the rest is a common day on a line that has bad units now and then.
inline constexpr int kRefusingUnitsPerMille = 80;
inline constexpr int kDeadLineUnitsPerMille = 50;
inline constexpr int kSilentUnitsPerMille = 20;

// The line goes dead after one of these bytes from the tool: from the second (inside the
// security code, after the connect reply) to the last one before the start byte "S" when the tool
// writes the image's record of three blocks (51); a line dead after byte 1 would look like a
// silent unit, and one dead after the start byte harms nothing.
inline constexpr int kFirstDeadAfterByte = 2;
inline constexpr int kLastDeadAfterByte = 51;

// Draws the units' faults one after another from seed, the same row for the same seed on every
// machine (std::mt19937 is defined to the bit; the standard distributions are not, so none is
// used).
class UnitFaults {
 public:
  explicit UnitFaults(std::uint32_t seed) : engine_(seed) {}

  // The next unit's faults as --fault takes them ("silence", "dead=17", "reply:C#1=C?"), or ""
  // for a sound unit.
  std::string Next();

 private:
  // A number from 0 to bound - 1. By the remainder: for bounds of a thousand or less the bias
  // of 2^32 mod bound is below a millionth.
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(engine_() % bound); }

  std::mt19937 engine_;
};

}  // namespace trelvin2::sim
