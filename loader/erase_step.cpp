/*
 * Points the loader at kEraseAddress with "A", then erases with "C". The erase goes out only after
 * the address was acknowledged, and each acknowledgement that is taken can raise erase_max through
 * ExpectAck.
 */
#include "loader/erase_step.h"

#include "loader/loader_link.h"
#include "loader/progress_bar.h"

namespace trelvin2 {

int EraseStep(OpenPort& port, UpdatePanel& panel, AnswerTimes* answers) {
  std::optional<AnswerTime>* slowest = answers != nullptr ? &answers->erase_max : nullptr;
  panel.ShowProgress(0);
  int result = 1;
  SendCommand(port, kAddressCommand);
  SendAddress(port, kEraseAddress);
  if (!ExpectAck(port, kAddressCommand, slowest)) {
    result = 0;
    panel.ReportError("Fehler beim Übermitteln der Adresse");
  } else {
    SendCommand(port, kEraseCommand);
    if (!ExpectAck(port, kEraseCommand, slowest)) {
      result = 0;
      panel.ReportError("Fehler beim Löschen des Modems");
    }
  }
  panel.ShowProgress(kEraseDoneProgress);  // whatever the outcome
  return result;
}

}  // namespace trelvin2
