// How one run of the update ended, recorded by the steps where they know it, so that a caller
// (the command-line program's exit status, a batch's result line) never has to judge a text.
#pragma once

#include <cstdint>

#include "loader/answer_times.h"

namespace trelvin2 {

enum class UpdateOutcome {
  kNotRun,          // no update has run yet
  kSucceeded,       // every step acknowledged and the start byte sent
  kNoLoader,        // no connect reply within the 30 seconds
  kCodeRefused,     // the security code was refused or not answered
  kEraseRefused,    // the erase step failed
  kProgramRefused,  // a command of the programming step was refused
  kInterrupted,     // a close request during the connect wait ended the update
  kPortLost,        // the port went away (an adapter unplugged, the line hung up): nothing more
                    // can pass, whatever step the update was in
};

// What one update left behind besides the status line: its outcome, for the time from the
// operator's reset prompt to the start byte the ticks of both, and the loader's answer times.
struct UpdateRecord {
  UpdateOutcome outcome = UpdateOutcome::kNotRun;
  std::uint32_t prompt_tick = 0;      // when the reset prompt was shown
  std::uint32_t start_byte_tick = 0;  // when the start byte went out (success only)
  AnswerTimes answers;                // those the update took, up to where it ended
};

}  // namespace trelvin2
