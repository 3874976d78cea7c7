// trelvin2-cli on a station of several ports inside a test: each port with its own virtual clock,
// production line and console events, as the ports of a station share nothing but the wall time.
// Each port's clock stands for that wall time, so "Ctrl-C at t" is the same moment on every port.
// Ports named but not given here are missing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace trelvin2 {

// One port of the station with units devices coming to it, one after another.
struct StationBench {
  StationBench(int units, std::function<sim::Scenario(int)> scenario_of)
      : line(clock, units, std::move(scenario_of)), events(clock) {}

  PortHandle Open() {
    ++opens;
    if (missing) return 0;
    return line.SerialOpen(std::string("com1") + kLoaderLineSettings, 0, kQueueSize, kQueueSize);
  }

  VirtualClock clock;
  ProductionLine line;
  VirtualEvents events;
  int opens = 0;
  bool missing = false;
};

class StationFixture : public CliFixture {
 public:
  StationFixture() {
    platform.port_for = [this](const std::string& name) -> std::unique_ptr<CliPort> {
      ++ports_asked;
      auto found = benches.find(name);
      StationBench* bench = nullptr;
      if (found != benches.end()) {
        bench = found->second.get();
      } else {
        missing.push_back(std::make_unique<StationBench>(0, [](int) { return sim::Scenario{}; }));
        bench = missing.back().get();
        bench->missing = true;
      }
      const auto device = devices.find(name);
      return std::make_unique<TestPort>(bench->line, bench->clock, bench->events,
                                        device != devices.end() ? device->second : name,
                                        [bench] { return bench->Open(); });
    };
    platform.open_trace = [this](const std::string& path,
                                 std::string&) -> std::unique_ptr<std::ostream> {
      if (path.find("missing-folder/") != std::string::npos) return nullptr;
      return std::make_unique<std::ostream>(&traces[path]);
    };
    platform.batch_started = [this] { ++batches_started; };
  }

  // A port with units devices coming to it, one after another.
  StationBench& Bench(
      const std::string& name, int units = 1,
      std::function<sim::Scenario(int)> scenario_of = [](int) { return sim::Scenario{}; }) {
    auto& bench = benches[name];
    bench = std::make_unique<StationBench>(units, std::move(scenario_of));
    return *bench;
  }

  std::map<std::string, std::unique_ptr<StationBench>> benches;
  std::map<std::string, std::string> devices;    // the device a name reaches, else the name
  std::map<std::string, std::stringbuf> traces;  // by file name
  int ports_asked = 0;
  int batches_started = 0;

 private:
  std::vector<std::unique_ptr<StationBench>> missing;
};

}  // namespace trelvin2
