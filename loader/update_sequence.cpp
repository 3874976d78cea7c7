#include "loader/update_sequence.h"

#include <cstdint>

#include "loader/connect_step.h"
#include "loader/erase_step.h"
#include "loader/loader_link.h"
#include "loader/program_step.h"
#include "loader/progress_bar.h"

namespace trelvin2 {
namespace {

// The configuration row's first block and its last 8-byte block.
constexpr std::int16_t kRecordStart = 0x1D40;
constexpr std::int16_t kRecordEnd = 0x1D78;

// What the operator is told, in every front end, when the port went away (an adapter pulled):
// in red, as for a failed step, and in place of a step's text that would blame the device.
constexpr const char* kPortLostText = "Die Verbindung zum COM-Port ist verloren";

// A step failed: because the port went away, or because the device refused (its text then).
UpdateOutcome ReportFailure(OpenPort& port, UpdatePanel& panel, const char* refused_text,
                            UpdateOutcome refused) {
  if (port.link.PortLost(port.handle)) {
    panel.ReportError(kPortLostText);
    return UpdateOutcome::kPortLost;
  }
  panel.ReportError(refused_text);
  return refused;
}

}  // namespace

UpdateRecord UpdateSequence(OpenPort& port, const DeviceProfile& profile, ImageCursor& cursor,
                            const LinkSettings& settings, UpdatePanel& panel) {
  UpdateRecord record;
  record.prompt_tick = port.clock.TickMs();
  panel.ShowStatus("Reset oder Neustart am Trelvin 2 durchführen");

  switch (ConnectStep(port, profile, panel, &record.answers)) {
    case ConnectOutcome::kConnected:
      break;
    case ConnectOutcome::kNoLoader:  // the step has shown its own message
      record.outcome = UpdateOutcome::kNoLoader;
      return record;
    case ConnectOutcome::kCodeRefused:
      record.outcome = UpdateOutcome::kCodeRefused;
      return record;
    case ConnectOutcome::kCloseRequested:
      record.outcome = UpdateOutcome::kInterrupted;
      return record;
    case ConnectOutcome::kPortLost:
      panel.ReportError(kPortLostText);
      record.outcome = UpdateOutcome::kPortLost;
      return record;
  }

  panel.ShowStatus("Lösche Modem");
  cursor.Rewind();
  if (EraseStep(port, panel, &record.answers) == 0) {
    record.outcome = ReportFailure(port, panel, "Fehler beim Löschen der Schnittstellen Daten",
                                   UpdateOutcome::kEraseRefused);
    return record;
  }
  if (ProgramStep(port, cursor, settings, panel, kRecordStart, kRecordEnd, &record.answers) == 0) {
    record.outcome = ReportFailure(port, panel, "Fehler beim Update der Schnittstelle",
                                   UpdateOutcome::kProgramRefused);
    return record;
  }

  panel.ShowProgress(kProgressMaximum);
  record.start_byte_tick = port.clock.TickMs();
  SendByte(port, kStartByte);
  record.outcome = UpdateOutcome::kSucceeded;
  panel.ShowStatus("Update der Schnittstelle erfogreich beendet");
  return record;
}

}  // namespace trelvin2
