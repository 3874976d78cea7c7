// What a trelvin2-cli run was asked, written out as a command line: for the tests and the fuzz
// target that hold the parser to reading its own written form back.
#pragma once

#include <string>
#include <vector>

#include "app/cli/cli_options.h"

namespace trelvin2 {

// A command line that ParseCliOptions reads back as options, each option of the table once at
// most (the ports as one list).
inline std::vector<std::string> CliArgumentsOf(const CliOptions& options) {
  std::vector<std::string> args;
  for (const CliOptionSpec& spec : kCliOptionTable) {
    const auto add = [&](std::string value = {}) {
      args.emplace_back(spec.name);
      if (spec.value != OptionValue::kNone && !value.empty()) args.back() += "=" + value;
    };
    switch (spec.option) {
      case CliOption::kPort: {
        std::string list;
        for (std::size_t i = 0; i < options.ports.size(); ++i) {
          const std::string& name = options.ports[i];
          const std::string& port = options.targets[i];
          list += (list.empty() ? "" : ",") + (name == port ? port : name + "=" + port);
        }
        if (!list.empty()) add(list);
        break;
      }
      case CliOption::kBaud:
        add(options.rate_text);
        break;
      case CliOption::kFraming:
        add(options.framing_text);
        break;
      case CliOption::kRepeat:
        if (options.repeat)
          add(options.repeat_count > 0 ? std::to_string(options.repeat_count) : "");
        break;
      case CliOption::kJson:
        if (options.json) add();
        break;
      case CliOption::kTrace:
        if (!options.trace_path.empty()) add(options.trace_path);
        break;
      case CliOption::kStation:
        if (!options.station_path.empty()) add(options.station_path);
        break;
      case CliOption::kListPorts:
        if (options.list_ports) add();
        break;
      case CliOption::kWatch:
        if (options.watch) add();
        break;
      case CliOption::kHelp:
        if (options.help) add();
        break;
      case CliOption::kVersion:
        if (options.version) add();
        break;
    }
  }
  return args;
}

}  // namespace trelvin2
