// trelvin2-cli on several ports inside a test: each port a seat of its own with its own virtual
// clock, production line and console events, as the ports of a station share nothing but the
// wall time. Each seat's clock stands for that wall time, so "Ctrl-C at t" is the same moment on
// every seat. Ports named but not given here are missing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace trelvin2 {

struct TestSeat : PortSeat {
  TestSeat(int units, std::function<sim::Scenario(int)> scenario_of)
      : line(clock, units, std::move(scenario_of)), events(clock) {}

  SerialLink& Link() override { return line; }
  Clock& SeatClock() override { return clock; }
  ConsoleEvents& Events() override { return events; }
  PortHandle Open() override {
    ++opens;
    return line.SerialOpen(std::string("com1") + kLoaderLineSettings, 0, kQueueSize, kQueueSize);
  }

  VirtualClock clock;
  ProductionLine line;
  VirtualEvents events;
  int opens = 0;
};

// Hands the run a seat the fixture keeps, so the test can look at it after the run.
class SeatView : public PortSeat {
 public:
  explicit SeatView(TestSeat& seat) : seat_(seat) {}
  SerialLink& Link() override { return seat_.Link(); }
  Clock& SeatClock() override { return seat_.SeatClock(); }
  ConsoleEvents& Events() override { return seat_.Events(); }
  PortHandle Open() override { return seat_.Open(); }

 private:
  TestSeat& seat_;
};

class GangFixture : public CliFixture {
 public:
  GangFixture() {
    platform.seat_for = [this](const std::string& name) -> std::unique_ptr<PortSeat> {
      ++seats_asked;
      const auto found = seats.find(name);
      if (found != seats.end()) return std::make_unique<SeatView>(*found->second);
      missing.push_back(std::make_unique<MissingSeat>());
      return std::make_unique<SeatView>(*missing.back());
    };
    platform.open_trace = [this](const std::string& path,
                                 std::string&) -> std::unique_ptr<std::ostream> {
      if (path.find("missing-folder/") != std::string::npos) return nullptr;
      return std::make_unique<std::ostream>(&traces[path]);
    };
    platform.batch_started = [this] { ++batches_started; };
  }

  // A port with units devices coming to it, one after another.
  TestSeat& Seat(
      const std::string& name, int units = 1,
      std::function<sim::Scenario(int)> scenario_of = [](int) { return sim::Scenario{}; }) {
    auto& seat = seats[name];
    seat = std::make_unique<TestSeat>(units, std::move(scenario_of));
    return *seat;
  }

  std::map<std::string, std::unique_ptr<TestSeat>> seats;
  std::map<std::string, std::stringbuf> traces;  // by file name
  int seats_asked = 0;
  int batches_started = 0;

 private:
  // A name with nothing behind it: its open yields 0.
  struct MissingSeat : TestSeat {
    MissingSeat() : TestSeat(0, [](int) { return sim::Scenario{}; }) {}
    PortHandle Open() override { return 0; }
  };
  std::vector<std::unique_ptr<TestSeat>> missing;
};

}  // namespace trelvin2
