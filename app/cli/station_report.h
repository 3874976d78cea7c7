// What a station tells the service manager that runs it (ready, its status line, that it is
// alive, that it stops) and the records it keeps in the system's log: one per unit, per socket
// that had no unit, per adapter lost or back, and per socket's summary, each with the fields of
// its --json line. The station knows only this seam; the platform's implementation speaks to
// systemd (app/cli/posix/systemd_report.h), and a terminal run has none.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/unit_report.h"

namespace trelvin2 {

class StationReport {
 public:
  // The syslog levels the log sorts by.
  enum class Priority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };
  struct Field {
    std::string name;  // "TRELVIN2_SOCKET": upper case, the prefix keeps clear of the log's own
    std::string value;
    bool operator==(const Field&) const = default;
  };
  struct Record {
    std::string message;  // the line a terminal shows for it, under the socket's name
    Priority priority = Priority::kInfo;
    std::vector<Field> fields;
  };

  virtual ~StationReport() = default;
  // Whether the records reach a log of their own: the operator's lines they carry are then not
  // written to standard output as well, which the same log reads.
  virtual bool TakesRecords() const { return false; }
  // Called from the ports' threads, one record at a time.
  virtual void Keep(const Record& record) { (void)record; }
  // Every socket is resolved to its device and the station runs; status as Status's.
  virtual void Ready(std::string_view status) { (void)status; }
  // The station's state in one short line: units done and failed per socket.
  virtual void Status(std::string_view status) { (void)status; }
  // How often the service manager wants to hear that the station is alive; 0 when it does not.
  virtual std::chrono::milliseconds AliveEvery() const { return std::chrono::milliseconds(0); }
  virtual void Alive() {}
  // The ports' runs have ended: the station is on its way out.
  virtual void Stopping() {}
};

// The records, with the fields of the JSON line of the same kind (unit_report.h), the socket's
// place besides, and that JSON line whole as TRELVIN2_RECORD. prefix: the socket's name before
// the operator's line ("links-1: "; "" for a lone port).
StationReport::Record UnitRecord(const UnitResult& result, std::string_view place,
                                 std::string_view prefix, std::string_view json);
StationReport::Record NoUnitRecord(std::string_view result, int exit_status,
                                   std::string_view socket, std::string_view place,
                                   std::string_view reason, std::string_view prefix,
                                   std::string_view json);
StationReport::Record AdapterRecord(std::string_view result, std::string_view socket,
                                    std::string_view place, std::string_view device,
                                    std::string_view line, std::string_view prefix,
                                    std::string_view json);
StationReport::Record SummaryRecord(std::string_view socket, std::string_view place,
                                    int exit_status, const SocketTally& tally,
                                    std::string_view line, std::string_view json);

}  // namespace trelvin2
