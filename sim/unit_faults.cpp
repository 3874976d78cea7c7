#include "sim/unit_faults.h"

#include <iterator>

namespace trelvin2::sim {
namespace {

// Refusals the loader gives in every update the tool makes, one for each step the tool reports:
// the security code (exit status 5), the erase's address and the erase (6), a block's load and
// its programming (7).
constexpr const char* kRefusals[] = {"wrong:code#1", "reply:A#1=A?", "reply:C#1=C?",
                                     "reply:B#1=B?", "reply:W#1=W?", "reply:W#3=W?"};

}  // namespace

std::string UnitFaults::Next() {
  // One draw decides the kind, a second its details, whatever the kind: the row of kinds for a
  // seed stays the same if a kind's details change.
  const std::uint32_t kind = Below(1000);
  const std::uint32_t detail = Below(1000);
  std::uint32_t bound = kRefusingUnitsPerMille;
  if (kind < bound) return kRefusals[detail % std::size(kRefusals)];
  bound += kDeadLineUnitsPerMille;
  if (kind < bound) {
    const std::uint32_t span = kLastDeadAfterByte - kFirstDeadAfterByte + 1;
    return "dead=" + std::to_string(kFirstDeadAfterByte + detail % span);
  }
  bound += kSilentUnitsPerMille;
  if (kind < bound) return "silence";
  return "";
}

}  // namespace trelvin2::sim
