// How long the loader took for each answer an update waits on, beside the latest moment the step
// still takes it: a socket's contacts or a unit's loader drifting toward a limit show here before
// units fail. Only answers the step took have a time; one that did not come, or came wrong, has
// none.
#pragma once

#include <cstdint>
#include <optional>

namespace trelvin2 {

struct AnswerTime {
  std::int32_t ms = 0;  // from the question's last byte to the whole answer, on the port's clock
  std::int32_t limit_ms = 0;  // the latest the step still takes the whole answer
  std::int32_t MarginMs() const { return limit_ms - ms; }
  bool operator==(const AnswerTime&) const = default;
};

enum class AnswerKind {
  kConnect,   // the connect reply, from the attempt's connect command
  kSecurity,  // the security answer, from the code's last byte
  kErase,     // the slowest acknowledgement of the erase step
  kBlock,     // the slowest acknowledgement of the programming step
};

struct AnswerTimes {
  std::optional<AnswerTime> connect;
  std::optional<AnswerTime> security;
  std::optional<AnswerTime> erase_max;
  std::optional<AnswerTime> block_max;

  const std::optional<AnswerTime>& Of(AnswerKind kind) const {
    switch (kind) {
      case AnswerKind::kConnect:
        return connect;
      case AnswerKind::kSecurity:
        return security;
      case AnswerKind::kErase:
        return erase_max;
      case AnswerKind::kBlock:
        break;
    }
    return block_max;
  }

  // The answer that came with the smallest margin (the first in the update's order on a tie);
  // nullopt when none came.
  std::optional<AnswerKind> Tightest() const {
    std::optional<AnswerKind> tightest;
    for (const AnswerKind kind :
         {AnswerKind::kConnect, AnswerKind::kSecurity, AnswerKind::kErase, AnswerKind::kBlock}) {
      if (!Of(kind)) continue;
      if (!tightest || Of(kind)->MarginMs() < Of(*tightest)->MarginMs()) tightest = kind;
    }
    return tightest;
  }

  bool operator==(const AnswerTimes&) const = default;
};

// Keeps in slowest the slower of the two answers.
inline void KeepSlowest(std::optional<AnswerTime>& slowest, AnswerTime time) {
  if (!slowest || time.ms > slowest->ms) slowest = time;
}

}  // namespace trelvin2
