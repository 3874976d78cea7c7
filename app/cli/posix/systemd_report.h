// The station's report to systemd, through Debian's libsystemd: the notify messages of a
// Type=notify service (READY=1, STATUS=, WATCHDOG=1, STOPPING=1) and each record as a journal
// entry with its fields.
#pragma once

#include <memory>

#include "app/cli/station_report.h"

namespace trelvin2 {

// The report when systemd runs the program, nullptr otherwise (a terminal, a script, cron):
//  - records go to the journal when standard output or standard error is the journal's stream
//    ($JOURNAL_STREAM names that very file): the program was started with its output logged by
//    journald, and a record in the journal replaces the line it would have written there. A
//    child that merely inherited the variable, with its output elsewhere, keeps its lines;
//  - the notify messages go where $NOTIFY_SOCKET says, the watchdog's when $WATCHDOG_USEC is
//    meant for this process.
std::unique_ptr<StationReport> SystemdReportFromEnvironment();

}  // namespace trelvin2
