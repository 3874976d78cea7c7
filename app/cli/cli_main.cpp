/*
 * Turns one call's arguments into an exit status: it parses them, reads the station file when the
 * run needs one, answers --help, --version and --list-ports (once, or watched) itself, and hands
 * every other call to RunStation. Each usage error goes to the error stream followed by the usage
 * hint.
 */
#include "app/cli/cli_main.h"

#include "app/cli/cli_options.h"
#include "app/cli/exit_status.h"
#include "app/cli/station_run.h"
#include "text/outside_text.h"
#include "version.h"

namespace trelvin2 {

int CliMain(const std::vector<std::string>& args, CliPlatform& platform) {
  const ParsedOptions parsed = ParseCliOptions(args, platform.port_name_ok);
  if (!parsed.options) {
    platform.err << "trelvin2-cli: " << parsed.error << '\n' << kUsageHint << '\n' << std::flush;
    return kExitUsage;
  }
  CliOptions options = *parsed.options;
  // Help, version and the port listing never read the station file, so a missing or bad file does
  // not block them.
  if (!options.station_path.empty() && !options.help && !options.version && !options.list_ports) {
    if (const auto error = ReadStationFile(platform.port_name_ok, options)) {
      platform.err << "trelvin2-cli: " << *error << '\n' << kUsageHint << '\n' << std::flush;
      return kExitUsage;
    }
  }
  if (options.help) {
    platform.out << CliHelp() << std::flush;
    return kExitSuccess;
  }
  if (options.version) {
    platform.out << "trelvin2-cli " TRELVIN2_VERSION "\n" << std::flush;
    return kExitSuccess;
  }
  if (options.list_ports && options.watch) {
    // The watch starts before the listing, so that no port comes or goes unseen in between.
    std::string why;
    const std::function<WatchWake()> wait_for_change = platform.start_port_watch(why);
    if (!wait_for_change) {
      platform.err << "trelvin2-cli: --watch: die Ports lassen sich nicht überwachen: "
                   << ShowOutsideText(why) << '\n'
                   << std::flush;
      return kExitPortNotOpened;
    }
    // Its output gone, the watch tells no one: it ends as a run whose records cannot be written.
    const WatchWake end =
        WatchPortListing(platform.list_ports, wait_for_change, platform.out, options.json);
    // Any other end of the watch is taken as a close request and returns the platform's
    // interrupted status, never success.
    return end == WatchWake::kOutputGone ? kExitRecordLost : platform.interrupted_status();
  }
  if (options.list_ports) {
    PrintPortListing(platform.list_ports(), platform.out, options.json);
    platform.out << std::flush;
    return kExitSuccess;
  }

  // By now options name at least one socket: the parse demands --port or --station, and a station
  // file that names no port was refused above.
  return RunStation(options, platform);
}

}  // namespace trelvin2
