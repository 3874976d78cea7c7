// What a trelvin2-sim run was asked, written out as a command line: for the tests and the fuzz
// target that hold the parser to reading its own written form back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sim/sim_options.h"

namespace trelvin2::sim {

// A command line (without the program's name) that ParseSimOptions reads back as options.
inline std::vector<std::string> SimArgumentsOf(const SimOptions& options) {
  std::vector<std::string> args;
  const Scenario& scenario = options.scenario;
  for (const SimOptionSpec& spec : kSimOptionTable) {
    const auto add = [&](std::string value = {}) {
      args.emplace_back(spec.name);
      if (!spec.value_name.empty()) args.push_back(std::move(value));
    };
    switch (spec.option) {
      case SimOption::kLink:
        if (!options.link_path.empty()) add(options.link_path);
        break;
      case SimOption::kResetAfter:
        if (scenario.reset.kind == ResetKind::kAfterFirstByte) {
          add(std::to_string(scenario.reset.time_us / 1000));
        }
        break;
      case SimOption::kResetNow:
        if (scenario.reset.kind == ResetKind::kImmediate) add();
        break;
      case SimOption::kResetOnKey:
        if (options.reset_on_key) add();
        break;
      case SimOption::kFlash:
        if (!options.flash_path.empty()) add(options.flash_path);
        break;
      case SimOption::kErased:
        if (options.erased) add();
        break;
      case SimOption::kFault:
        // A device nobody resets, and nobody presses Enter for, is silent.
        if (scenario.reset.kind == ResetKind::kNever && !options.reset_on_key) add("silence");
        if (!scenario.reset_noise.empty()) add("noise=" + EscapeBytes(scenario.reset_noise));
        if (scenario.cut_after_bytes > 0) {
          add((scenario.cut_keeps_port ? "dead=" : "cut=") +
              std::to_string(scenario.cut_after_bytes));
        }
        for (const ReplyFault& fault : scenario.reply_faults) add(FaultText(fault));
        break;
      case SimOption::kLatency:
        if (scenario.adapter.latency_ms > 0) add(std::to_string(scenario.adapter.latency_ms));
        break;
      case SimOption::kTranscript:
        if (options.transcript) add();
        break;
      case SimOption::kOnce:
        if (options.once) add();
        break;
      case SimOption::kDevices:
        if (options.devices > 0) add(std::to_string(options.devices));
        break;
      case SimOption::kRandomFaults:
        if (options.random_faults_seed) add(std::to_string(*options.random_faults_seed));
        break;
      case SimOption::kHelp:
        if (options.help) add();
        break;
      case SimOption::kVersion:
        if (options.version) add();
        break;
    }
  }
  return args;
}

}  // namespace trelvin2::sim
