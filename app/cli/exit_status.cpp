/*
 * Turns an update's outcome into three forms: the process exit status, a word for the JSON lines,
 * and a German text for the result lines. Each of the three switches names the outcomes that have
 * their own value. kInterrupted and kNotRun leave the switch through break and take the value
 * written after it, which is the interrupted one.
 */
#include "app/cli/exit_status.h"

namespace trelvin2 {

int ExitStatusOf(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::kSucceeded:
      return kExitSuccess;
    case UpdateOutcome::kNoLoader:
      return kExitNoLoader;
    case UpdateOutcome::kCodeRefused:
      return kExitCodeRefused;
    case UpdateOutcome::kEraseRefused:
      return kExitEraseRefused;
    case UpdateOutcome::kProgramRefused:
      return kExitProgramRefused;
    case UpdateOutcome::kPortLost:
      return kExitPortLost;
    case UpdateOutcome::kInterrupted:
    // An update that never ran reports the same status as one that was cut off.
    case UpdateOutcome::kNotRun:
      break;
  }
  // Reached for kInterrupted, for kNotRun, and for any value outside the named enumerators.
  return kExitInterrupted;
}

std::string_view OutcomeName(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::kSucceeded:
      return "success";
    case UpdateOutcome::kNoLoader:
      return "no-loader";
    case UpdateOutcome::kCodeRefused:
      return "code-refused";
    case UpdateOutcome::kEraseRefused:
      return "erase-refused";
    case UpdateOutcome::kProgramRefused:
      return "program-refused";
    case UpdateOutcome::kPortLost:
      return "port-lost";
    case UpdateOutcome::kInterrupted:
    case UpdateOutcome::kNotRun:
      break;
  }
  // Same fall-through as ExitStatusOf, so the name always matches the status: kNotRun gives
  // "interrupted" and 130.
  return "interrupted";
}

std::string_view OutcomeText(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::kSucceeded:
      return "erfolgreich";
    case UpdateOutcome::kNoLoader:
      return "Loader antwortet nicht";
    case UpdateOutcome::kCodeRefused:
      return "Sicherheits-Code nicht angenommen";
    case UpdateOutcome::kEraseRefused:
      return "Löschen abgelehnt";
    case UpdateOutcome::kProgramRefused:
      return "Programmieren abgelehnt";
    case UpdateOutcome::kPortLost:
      return "COM-Port verloren";
    case UpdateOutcome::kInterrupted:
    case UpdateOutcome::kNotRun:
      break;
  }
  return "abgebrochen";
}

}  // namespace trelvin2
