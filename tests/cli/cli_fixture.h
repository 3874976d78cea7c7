// trelvin2-cli run whole inside a test: its arguments, its panel writing into strings,
// Ctrl-C and Ctrl-D on the virtual clock, and the simulated link to a device model (or a
// production line of them) on the same clock.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/cli_main.h"
#include "tests/cli/production_line.h"
#include "tests/cli/virtual_events.h"
#include "tests/support/virtual_clock.h"
#include "ui/port_selection.h"

namespace trelvin2 {

// The fixed wall clock of the JSON lines.
inline constexpr std::chrono::system_clock::time_point kWallClock{
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 10} + std::chrono::hours{15}};

// A port as the test hands it to the run: a link, a clock and console events the test keeps.
// open yields 0 for a port with nothing behind it; device is what the name reaches.
class TestPort : public CliPort {
 public:
  TestPort(SerialLink& link, VirtualClock& clock, ConsoleEvents& events, std::string device,
           std::function<PortHandle()> open)
      : link_(link),
        clock_(clock),
        events_(events),
        device_(std::move(device)),
        open_(std::move(open)) {}

  SerialLink& Link() override { return link_; }
  Clock& PortClock() override { return clock_; }
  ConsoleEvents& Events() override { return events_; }
  std::string Device() override { return device_; }
  PortHandle Open() override { return open_(); }
  std::string RefusalReason() override { return refusal; }
  std::string Notice() override { return std::exchange(notice, std::string()); }
  std::string Place() override { return place; }
  AdapterWait AwaitAdapter(std::string& why) override {
    why.clear();
    return await_adapter ? await_adapter() : AdapterWait::kUnwatched;
  }
  bool RefusalMayPass() override { return refusal_may_pass && refusal_may_pass(); }
  void AwaitPortChange(int limit_ms) override {
    if (await_change) {
      await_change(limit_ms);
    } else {
      events_.Wait(limit_ms);
    }
  }

  std::string refusal;  // why the open yielded 0, as the platform tells it
  std::string notice;   // told once after the open, as a platform's link tells one
  std::string place;    // where the adapter sits; "" for none (a pty)
  // The platform's wait for an adapter at the place, its verdict on a refusal and its wait for a
  // change of the port; none: the defaults of a platform that follows no place.
  std::function<AdapterWait()> await_adapter;
  std::function<bool()> refusal_may_pass;
  std::function<void(int)> await_change;

 private:
  SerialLink& link_;
  VirtualClock& clock_;
  ConsoleEvents& events_;
  std::string device_;
  std::function<PortHandle()> open_;
};

class CliFixture {
 public:
  // units: how many devices come to the line (0: as many as asked for); scenario_of: each
  // unit's faults and reset.
  explicit CliFixture(
      int units = 1,
      std::function<sim::Scenario(int)> scenario_of = [](int) { return sim::Scenario{}; })
      : line(clock, units, std::move(scenario_of)), events(clock), platform(out, err) {
    platform.port_name_ok = [](std::string_view name) {
      return name.size() == 4 && name.substr(0, 3) == "com" && name[3] >= '1' && name[3] <= '9';
    };
    platform.port_for = [this](const std::string& name) {
      // com1 carries the line; the other names are ports with nothing behind them.
      auto port = std::make_unique<TestPort>(line, clock, events, name, [this, name] {
        if (name != "com1" || port_held) return PortHandle{0};
        return line.SerialOpen(name + kLoaderLineSettings, 0, kQueueSize, kQueueSize);
      });
      port->refusal = port_refusal;
      port->notice = port_notice;
      return port;
    };
    platform.list_ports = [] { return std::vector<PortListing>{}; };
    platform.open_trace = [this](const std::string& path,
                                 std::string&) -> std::unique_ptr<std::ostream> {
      if (path.find("missing-folder/") != std::string::npos) return nullptr;
      return std::make_unique<std::ostream>(&trace);
    };
    platform.now = [] { return kWallClock; };
  }

  int Run(const std::vector<std::string>& args) { return CliMain(args, platform); }

  // Standard output's lines.
  std::vector<std::string> OutLines() const { return Lines(out.str()); }
  std::vector<std::string> ErrLines() const { return Lines(err.str()); }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  VirtualClock clock;
  ProductionLine line;
  VirtualEvents events;
  std::ostringstream out;
  std::ostringstream err;
  std::stringbuf trace;  // what --trace wrote
  CliPlatform platform;
  bool port_held = false;    // another program holds com1
  std::string port_refusal;  // why the platform refused a port
  std::string port_notice;   // what com1's platform tells of it once it is open
};

// The lines that begin with prefix, whole.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                                  std::string_view prefix) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

}  // namespace trelvin2
