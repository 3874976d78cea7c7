// trelvin2-cli on a station of several ports inside a test: each port with its own virtual clock,
// production line and console events, as the ports of a station share nothing but the wall time.
// Each port's clock stands for that wall time, so "Ctrl-C at t" is the same moment on every port.
// Ports named but not given here are missing.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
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
    if (missing || Refusing()) return 0;
    return line.SerialOpen(std::string("com1") + kLoaderLineSettings, 0, kQueueSize, kQueueSize);
  }

  // After the adapter went: the next adapter comes to the place back_after_ms later (never without
  // it), with the next unit on it; its port refuses opens for refused_for_ms from then.
  CliPort::AdapterWait AwaitAdapter() {
    if (unwatched) return CliPort::AdapterWait::kUnwatched;
    if (!back_after_ms) {
      events.Wait(-1);  // only a console request ends it
      return CliPort::AdapterWait::kRequest;
    }
    if (events.Wait(*back_after_ms) != ConsoleEvents::Request::kNone) {
      return CliPort::AdapterWait::kRequest;
    }
    line.FinishUnit();
    ++returns;
    refused_until_us = clock.NowUs() + std::uint64_t(refused_for_ms) * 1000;
    return CliPort::AdapterWait::kBack;
  }
  bool Refusing() const { return clock.NowUs() < refused_until_us; }
  // The port's change (the group given) wakes the wait when it comes within the limit.
  void AwaitChange(int limit_ms) {
    const std::uint64_t left_ms = Refusing() ? (refused_until_us - clock.NowUs() + 999) / 1000 : 0;
    ++change_waits;
    events.Wait(static_cast<int>(std::min<std::uint64_t>(left_ms, std::uint64_t(limit_ms))));
  }

  VirtualClock clock;
  ProductionLine line;
  VirtualEvents events;
  int opens = 0;
  bool missing = false;
  std::string place;  // "" for a port with no place (a pty)
  std::optional<int> back_after_ms;
  bool unwatched = false;  // the system gives no watch to wait with
  int refused_for_ms = 0;
  std::uint64_t refused_until_us = 0;
  int returns = 0;
  int change_waits = 0;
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
      auto port = std::make_unique<TestPort>(bench->line, bench->clock, bench->events,
                                             device != devices.end() ? device->second : name,
                                             [bench] { return bench->Open(); });
      port->place = bench->place;
      port->await_adapter = [bench] { return bench->AwaitAdapter(); };
      port->refusal_may_pass = [bench] { return bench->Refusing(); };
      port->await_change = [bench](int limit_ms) { bench->AwaitChange(limit_ms); };
      if (bench->refused_for_ms > 0) port->refusal = "keine Berechtigung (Gruppe dialout)";
      return port;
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
