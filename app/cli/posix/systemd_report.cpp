#include "app/cli/posix/systemd_report.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace trelvin2 {
namespace {

// Whether fd is the file $JOURNAL_STREAM names ("DEVICE:INODE", both decimal).
bool IsJournalStream(int fd, const char* stream) {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  return static_cast<unsigned long long>(status.st_dev) == device &&
         static_cast<unsigned long long>(status.st_ino) == inode;
}

class SystemdReport : public StationReport {
 public:
  SystemdReport(bool journal, std::chrono::milliseconds alive_every)
      : journal_(journal), alive_every_(alive_every) {}

  bool TakesRecords() const override { return journal_; }

  void Keep(const Record& record) override {
    if (!journal_) return;
    std::vector<std::string> lines;
    lines.reserve(record.fields.size() + 3);
    lines.push_back("MESSAGE=" + record.message);
    lines.push_back("PRIORITY=" + std::to_string(static_cast<int>(record.priority)));
    lines.push_back("SYSLOG_IDENTIFIER=trelvin2-cli");
    for (const Field& field : record.fields) lines.push_back(field.name + "=" + field.value);
    std::vector<iovec> parts;
    parts.reserve(lines.size());
    for (std::string& line : lines) parts.push_back({line.data(), line.size()});
    // Where no journald listens, libsystemd drops the entry without an error (nothing runs the
    // program as a service then); an entry it could not send goes, as its line, where the
    // program's errors go, so that it is not lost with its fields.
    if (sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) < 0) {
      std::fprintf(stderr, "%s\n", record.message.c_str());
      std::fflush(stderr);
    }
  }

  void Ready(std::string_view status) override { Notify("READY=1\nSTATUS=" + std::string(status)); }
  void Status(std::string_view status) override { Notify("STATUS=" + std::string(status)); }
  std::chrono::milliseconds AliveEvery() const override { return alive_every_; }
  void Alive() override { Notify("WATCHDOG=1"); }
  void Stopping() override { Notify("STOPPING=1"); }

 private:
  // Without $NOTIFY_SOCKET sd_notify does nothing; a message it cannot deliver changes nothing
  // in the run: the service manager judges the service by the messages that come.
  static void Notify(const std::string& message) { sd_notify(0, message.c_str()); }

  bool journal_;
  std::chrono::milliseconds alive_every_;
};

}  // namespace

std::unique_ptr<StationReport> SystemdReportFromEnvironment() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  const bool journal = stream != nullptr && (IsJournalStream(STDOUT_FILENO, stream) ||
                                             IsJournalStream(STDERR_FILENO, stream));
  const char* notify = std::getenv("NOTIFY_SOCKET");
  const bool notifies = notify != nullptr && *notify != '\0';
  if (!journal && !notifies) return nullptr;
  // The service manager wants WATCHDOG=1 within $WATCHDOG_USEC; told at half of it, one late
  // message on a stalled machine still comes in time.
  std::uint64_t usec = 0;
  std::chrono::milliseconds alive_every(0);
  if (notifies && sd_watchdog_enabled(0, &usec) > 0) {
    alive_every = std::chrono::milliseconds(std::max<std::uint64_t>(usec / 2000, 1));
  }
  return std::make_unique<SystemdReport>(journal, alive_every);
}

}  // namespace trelvin2
