#include "app/cli/cli_main.h"

#include "app/cli/cli_options.h"
#include "app/cli/exit_status.h"
#include "app/cli/station_run.h"
#include "version.h"

namespace trelvin2 {
namespace {

constexpr const char* kUsageHint = "trelvin2-cli --help zeigt alle Optionen.";

}  // namespace

int CliMain(const std::vector<std::string>& args, CliPlatform& platform) {
  const ParsedOptions parsed = ParseCliOptions(args, platform.port_name_ok);
  if (!parsed.options) {
    platform.err << "trelvin2-cli: " << parsed.error << '\n' << kUsageHint << '\n' << std::flush;
    return kExitUsage;
  }
  const CliOptions& options = *parsed.options;
  if (options.help) {
    platform.out << CliHelp() << std::flush;
    return kExitSuccess;
  }
  if (options.version) {
    platform.out << "trelvin2-cli " TRELVIN2_VERSION "\n" << std::flush;
    return kExitSuccess;
  }
  if (options.list_ports && options.watch) {
    if (!platform.start_port_watch) {
      platform.err << "trelvin2-cli: --watch: auf diesem System nicht verfügbar\n" << std::flush;
      return kExitUsage;
    }
    WatchPortListing(platform.list_ports, platform.start_port_watch(), platform.out, options.json);
    return platform.interrupted_status();
  }
  if (options.list_ports) {
    PrintPortListing(platform.list_ports(), platform.out, options.json);
    platform.out << std::flush;
    return kExitSuccess;
  }

  return RunStation(options, platform);
}

}  // namespace trelvin2
