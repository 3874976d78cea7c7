// How an update's progress (0 to 4000, the main window's bar) moves through its steps.
#pragma once

namespace trelvin2 {

inline constexpr int kProgressMaximum = 4000;

// The share of the bar a progress value fills, in whole percent (rounded down), 0 to 100: what
// a text front end prints beside its bar.
constexpr int ProgressPercent(int value) {
  if (value <= 0) return 0;
  if (value >= kProgressMaximum) return 100;
  return value * 100 / kProgressMaximum;
}
// The connect phase counts down from full by 200/3 per attempt, as a single-precision value.
inline constexpr float kConnectProgressDecrement = 66.666664f;
// The erase step is a small first slice of the bar.
inline constexpr int kEraseDoneProgress = 34;

}  // namespace trelvin2
