// trelvin2-sim: a Trelvin 2 in software on a pseudo-terminal. See --help and sim/README.md.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/posix/standard_streams.h"
#include "data/embedded_data.h"
#include "sim/device_model.h"
#include "sim/flash_file.h"
#include "sim/pty_front.h"
#include "sim/pty_link.h"
#include "sim/sim_options.h"
#include "sim/unit_faults.h"
#include "text/outside_text.h"
#include "version.h"

namespace {

using namespace trelvin2::sim;

constexpr int kExitUsage = 2;

// Says why the program cannot go on, in one line. The reasons quote paths the user gave and
// names the system gave (a link's target), so the whole line is shown as outside text: our own
// words pass unchanged.
int Refuse(const std::string& error, int status) {
  std::fprintf(stderr, "trelvin2-sim: %s\n", trelvin2::ShowOutsideText(error).c_str());
  return status;
}

int Run(const SimOptions& options) {
  FlashMemory flash;
  if (!options.erased) flash.LoadApplication(trelvin2::FirmwareBin());
  std::string error;
  if (!options.flash_path.empty()) {
    bool exists = false;
    if (!LoadFlashFile(options.flash_path, flash, exists, error) && exists)
      return Refuse(error, kExitUsage);
    if (!CanSaveFlashFile(options.flash_path, error)) return Refuse(error, kExitUsage);
  }

  // The signals that end a run arrive as readable data, so the serving loop ends and cleans up:
  // SIGINT and SIGTERM, SIGHUP when its terminal closes, SIGPIPE when its output is a pipe
  // nobody reads any more (--transcript | head). Blocked, SIGPIPE leaves a failed write only.
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&signals, signal);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
  if (signal_fd < 0) return Refuse(std::string("signalfd: ") + std::strerror(errno), kExitUsage);

  PtyFront front(stdout, options.transcript);
  if (!front.Open(error)) return Refuse(error, kExitUsage);
  PtySymlink link;
  if (!options.link_path.empty() && !link.Make(options.link_path, front.SlavePath(), error))
    return Refuse(error, kExitUsage);
  // The path comes only once the pty is served (and linked): a script that reads it may go on.
  std::printf("%s\n", trelvin2::ShowOutsideText(front.SlavePath()).c_str());
  std::fflush(stdout);

  if (options.reset_on_key) {
    // A read from the background then fails with EIO instead of stopping the program.
    signal(SIGTTIN, SIG_IGN);
    front.ResetOnKey(STDIN_FILENO);
    std::printf("press Enter to reset the device\n");
    std::fflush(stdout);
  }
  // Without --devices one device is served, unnumbered, until a signal (or --once's start).
  const bool numbered = options.devices > 0;
  const int last_device = numbered ? options.devices : 1;
  const bool end_after_last = numbered || options.once;
  bool every_record_usable = true;
  bool flash_kept = true;
  PtyFront::End end = PtyFront::End::kSignal;
  std::optional<UnitFaults> unit_faults;
  if (options.random_faults_seed) unit_faults.emplace(*options.random_faults_seed);
  for (int device = 1; device <= last_device; ++device) {
    Scenario scenario = options.scenario;
    if (unit_faults) {
      const std::string faults = unit_faults->Next();
      // Drawn from our own table, so always a fault AddFault takes; were one ever refused, the
      // unit would run without the faults announced for it, so the run stops instead.
      if (!faults.empty() && !AddFault(faults, scenario, error)) {
        link.Remove();
        return Refuse("fault " + std::to_string(device) + " '" + faults + "': " + error, 1);
      }
      std::printf("fault %d: %s\n", device, faults.empty() ? "none" : faults.c_str());
      std::fflush(stdout);
    }
    // Each unit on the line comes with the same memory: the firmware image, or erased.
    DeviceModel model(scenario, flash);
    const int number = numbered ? device : 0;
    // A silent unit on a line of several is taken off after the tool has called it in vain.
    const bool silent_unit =
        numbered && scenario.reset.kind == ResetKind::kNever && !options.reset_on_key;
    end =
        front.Serve(model, number, signal_fd, device < last_device || end_after_last, silent_unit);
    if (end == PtyFront::End::kCut)
      std::printf("link cut after byte %d from the tool\n", scenario.cut_after_bytes);
    // Built piece by piece: GCC 12 at -O3 wrongly warns of a memcpy overlap in " " + string.
    std::string label;
    if (numbered) label.append(" ").append(std::to_string(device));
    if (!model.Firmware()) std::printf("firmware%s: not started\n", label.c_str());
    every_record_usable = every_record_usable && model.Firmware() && model.Firmware()->usable;
    for (const Violation& violation : model.Violations()) {
      std::printf("violation%s: %llu us  %s\n", label.c_str(),
                  static_cast<unsigned long long>(violation.time_us), violation.text.c_str());
    }
    std::fflush(stdout);
    if (!options.flash_path.empty() && !SaveFlashFile(options.flash_path, model.Flash(), error)) {
      std::fprintf(stderr, "trelvin2-sim: %s\n", trelvin2::ShowOutsideText(error).c_str());
      flash_kept = false;
    }
    if (end != PtyFront::End::kFirmwareStarted && end != PtyFront::End::kGivenUp) break;
  }

  link.Remove();
  close(signal_fd);
  // A session whose memory could not be kept has lost its work: not a success.
  if (!flash_kept) return 1;
  if (!end_after_last) return end == PtyFront::End::kError ? 1 : 0;
  return (end == PtyFront::End::kFirmwareStarted || end == PtyFront::End::kGivenUp) &&
                 every_record_usable
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: the pty's master, the signalfd and the link records must never
  // take a closed standard stream's number (the pty's path would be printed into the pty).
  trelvin2::ClosedStreams closed;
  if (!trelvin2::FillClosedStandardStreams(closed)) return kExitUsage;
  SimOptions options;
  std::string error;
  if (!ParseSimOptions(argc, argv, options, error)) {
    return Refuse(error + " (see --help)", kExitUsage);
  }
  if (options.help) {
    std::printf("%s", SimHelp().c_str());
    return 0;
  }
  if (options.version) {
    std::printf("trelvin2-sim %s\n", TRELVIN2_VERSION);
    return 0;
  }
  return Run(options);
}
