// How an update's progress (0 to 4000, the main window's bar) moves through its steps.
#pragma once

namespace trelvin2 {

inline constexpr int kProgressMaximum = 4000;
// The connect phase counts down from full by 200/3 per attempt, as a single-precision value.
inline constexpr float kConnectProgressDecrement = 66.666664f;
// The erase step is a small first slice of the bar.
inline constexpr int kEraseDoneProgress = 34;

}  // namespace trelvin2
