#include "app/cli/cli_main.h"

#include <memory>

#include "app/cli/cli_options.h"
#include "app/cli/cli_panel.h"
#include "app/cli/exit_status.h"
#include "app/cli/gang_run.h"
#include "app/cli/port_run.h"
#include "serial/traced_link.h"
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

  if (options.ports.size() > 1) {
    // A platform that gives no seats runs one port at a time only.
    if (!platform.seat_for) {
      platform.err << "trelvin2-cli: --port: hier nur ein Port auf einmal\n"
                   << kUsageHint << '\n'
                   << std::flush;
      return kExitUsage;
    }
    return RunGang(options, platform);
  }

  std::unique_ptr<std::ostream> trace_file;
  std::unique_ptr<TracedLink> traced;
  if (!options.trace_path.empty()) {
    std::string why;
    trace_file = platform.open_trace(options.trace_path, why);
    if (!trace_file) {
      platform.err << "trelvin2-cli: --trace " << options.trace_path
                   << ": die Datei kann nicht angelegt werden"
                   << (why.empty() ? std::string() : " (" + why + ")") << '\n'
                   << std::flush;
      return kExitUsage;
    }
    traced = std::make_unique<TracedLink>(platform.link, platform.clock, *trace_file);
  }
  std::ostream& human = options.json ? platform.err : platform.out;
  CliPanel panel(platform.events, human, platform.err,
                 options.json ? platform.err_is_terminal : platform.out_is_terminal);
  PortRunSetup setup(options.port, traced ? *traced : platform.link, platform.clock,
                     platform.events, panel, platform.out, platform.err);
  setup.open = [&] { return platform.open_port(options.port); };
  setup.refusal_reason = [&] { return platform.refusal_reason(options.port); };
  setup.describe = [&] { return platform.describe_port(options.port); };
  setup.batch_started = platform.batch_started;
  setup.interrupted_status = platform.interrupted_status;
  setup.now = platform.now;
  setup.trace = traced.get();
  setup.trace_file = trace_file.get();
  setup.trace_path = options.trace_path;
  return RunPort(options, setup).status;
}

}  // namespace trelvin2
