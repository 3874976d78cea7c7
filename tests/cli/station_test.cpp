// Several ports at once: each port its own unit or batch, opened, refused and reported as a lone
// port is; one exit status for all by a fixed rule; Ctrl-C in each phase stops the ports that
// wait for a loader at once and lets the others finish their unit; one trace per port.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <streambuf>

#include "app/cli/exit_status.h"
#include "app/cli/station_output.h"
#include "app/cli/station_run.h"
#include "tests/cli/station_fixture.h"
#include "tests/cli/terminal_model.h"
#include "tests/scenario/scenario_setup.h"

namespace trelvin2 {
namespace {

using Request = ConsoleEvents::Request;

// The lines under one port's name, without it.
std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& port) {
  std::vector<std::string> found;
  const std::string prefix = port + ": ";
  for (const auto& line : lines) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

std::function<sim::Scenario(int)> Faults(std::vector<std::string> faults) {
  return [faults](int) { return ScenarioOf(faults); };
}

TEST(Station, EachPortShowsWhatALonePortShowsUnderItsName) {
  // What a lone port shows, for each of the three devices.
  const std::vector<std::vector<std::string>> faults = {{}, {"reply:W#2=W?"}, {"silence"}};
  StationFixture station;
  for (int i = 0; i < 3; ++i) station.Bench("com" + std::to_string(i + 1), 1, Faults(faults[i]));
  station.Run({"--port", "com1,com2,com3", "--baud", "9600"});

  for (int i = 0; i < 3; ++i) {
    const std::string port = "com" + std::to_string(i + 1);
    CliFixture lone(1, Faults(faults[i]));
    lone.Run({"--port", "com1", "--baud", "9600"});
    auto lone_lines = lone.OutLines();
    // The lone port is com1; its first line names the port it opened.
    lone_lines.front().replace(lone_lines.front().find("com1"), 4, port);
    auto station_lines = LinesOf(station.OutLines(), port);
    ASSERT_FALSE(station_lines.empty()) << port;
    station_lines.pop_back();  // the summary
    EXPECT_EQ(station_lines, lone_lines) << port;
    EXPECT_EQ(LinesOf(station.ErrLines(), port), lone.ErrLines()) << port;
  }
  EXPECT_TRUE(station.traces.empty());
}

TEST(Station, AStationWithARefusingACutAndAMissingPort) {
  StationFixture station;
  station.Bench("com1");
  station.Bench("com2", 1, Faults({"reply:W#2=W?"}));
  station.Bench("com3", 1, Faults({"cut=20"}));  // in the first block's address
  // com4: nothing there
  const int status = station.Run({"--port", "com1", "--port", "com2,com3", "--port", "com4",
                                  "--baud", "19200", "--framing", "8E1"});

  EXPECT_EQ(status, kExitProgramRefused);
  EXPECT_EQ(station.ErrLines().back(),
            "trelvin2-cli: Exit-Status 7 von com2, dem ersten genannten Port mit einem Fehler");
  const auto lines = station.OutLines();
  // The sockets' summaries (the simulated loader answers the code after 1 of its 52 ms), then
  // the socket with the most failures, the first named of equals.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 5, lines.end()),
      (std::vector<std::string>{
          "com1: Einheiten: 1, davon fehlgeschlagen: 0; kleinste Reserve 51 ms (Sicherheits-Code, "
          "Einheit 1)",
          "com2: Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit); kleinste "
          "Reserve 51 ms (Sicherheits-Code, Einheit 1)",
          "com3: Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 8 bei 1 Einheit); Adapter "
          "1× verloren; kleinste Reserve 51 ms (Sicherheits-Code, Einheit 1)",
          "com4: COM-Port konnte nicht geöffnet werden (Exit-Status 3)",
          "Meiste Fehler: com2 (1 von 1 Einheit)"}));
  EXPECT_EQ(LinesStartingWith(lines, "com3: Die Verbindung zum COM-Port ist verloren").size(), 1u);
  EXPECT_EQ(LinesStartingWith(lines, "com4: COM-Port konnte nicht geöffnet werden: com4").size(),
            1u);

  ASSERT_EQ(station.benches["com1"]->line.FirmwareLines().size(), 1u);
  EXPECT_EQ(station.benches["com1"]->line.FirmwareLines()[0].rfind("firmware: 19200 baud 8E1 ", 0),
            0u);
  EXPECT_TRUE(station.benches["com2"]->line.FirmwareLines().empty());  // never got "S"
  EXPECT_EQ(ToolBytes(station.benches["com3"]->line.Unit()).size(), 20u);
  for (const auto& [name, bench] : station.benches) {
    EXPECT_TRUE(bench->line.violations.empty()) << name << ": " << bench->line.violations.front();
  }
}

struct StatusRow {
  const char* name;
  std::vector<std::string> ports;                          // as named, in order
  std::map<std::string, std::vector<std::string>> faults;  // ports not in here are missing
  int status;
  const char* err_port;  // the port the last error line names, "" for none
};
void PrintTo(const StatusRow& row, std::ostream* os) { *os << row.name; }

class StationStatus : public ::testing::TestWithParam<StatusRow> {};

TEST_P(StationStatus, FirstPortNamedWithAFailure) {
  const StatusRow& row = GetParam();
  StationFixture station;
  for (const auto& [port, faults] : row.faults) station.Bench(port, 1, Faults(faults));
  std::vector<std::string> args;
  for (const auto& port : row.ports) args.insert(args.end(), {"--port", port});
  EXPECT_EQ(station.Run(args), row.status);
  const std::string err = station.err.str();
  if (std::string(row.err_port).empty()) {
    EXPECT_EQ(err.find("trelvin2-cli: Exit-Status"), std::string::npos) << err;
  } else {
    EXPECT_EQ(station.ErrLines().back(), "trelvin2-cli: Exit-Status " + std::to_string(row.status) +
                                             " von " + row.err_port +
                                             ", dem ersten genannten Port mit einem Fehler");
  }
}

// clang-format off
const StatusRow kStatusRows[] = {
  {"AllSucceed",        {"com1", "com2", "com3"}, {{"com1", {}}, {"com2", {}}, {"com3", {}}}, kExitSuccess, ""},
  {"OneMissing",        {"com1", "com2"},         {{"com1", {}}},                             kExitPortNotOpened, "com2"},
  {"OrderNamedCounts",  {"com3", "com2"},         {{"com3", {"wrong:code"}}},                 kExitCodeRefused, "com3"},
  {"MissingNamedFirst", {"com2", "com3"},         {{"com3", {"wrong:code"}}},                 kExitPortNotOpened, "com2"},
  {"SilentLoader",      {"com1", "com2"},         {{"com1", {}}, {"com2", {"silence"}}},      kExitNoLoader, "com2"},
  {"EraseAndLost",      {"com1", "com2"},         {{"com1", {"cut=30"}}, {"com2", {"reply:C=C?"}}}, kExitPortLost, "com1"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, StationStatus, ::testing::ValuesIn(kStatusRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Station, BatchesAsWholeJsonLinesOnePerUnit) {
  StationFixture station;
  for (const char* port : {"com1", "com2", "com3"}) station.Bench(port, 2);
  EXPECT_EQ(station.Run({"--port", "com1,com2,com3", "--repeat", "2", "--json"}), kExitSuccess);

  const auto json = station.OutLines();
  ASSERT_EQ(json.size(), 9u) << station.out.str();  // two units and the summary per port
  for (const char* port : {"com1", "com2", "com3"}) {
    std::vector<std::string> units;
    for (const auto& line : json) {
      ASSERT_EQ(line.rfind("{\"unit\":", 0), 0u) << line;
      ASSERT_EQ(line.back(), '}') << line;
      if (line.find("\"port\":\"" + std::string(port) + "\"") != std::string::npos) {
        units.push_back(line.substr(0, line.find(",\"exit_status\"")));
      }
    }
    EXPECT_EQ(units, (std::vector<std::string>{"{\"unit\":1,\"result\":\"success\"",
                                               "{\"unit\":2,\"result\":\"success\"",
                                               "{\"unit\":null,\"result\":\"summary\""}))
        << port;
    EXPECT_EQ(station.benches[port]->line.FirmwareLines().size(), 2u);
  }
  // The human lines went to standard error, the summary last.
  const auto human = station.ErrLines();
  ASSERT_GE(human.size(), 3u);
  EXPECT_EQ(human.back(),
            "com3: Einheiten: 2, davon fehlgeschlagen: 0; kleinste Reserve 51 ms "
            "(Sicherheits-Code, Einheit 1)");
  EXPECT_EQ(station.batches_started, 1);
}

TEST(Station, ALostPortEndsOnlyItsOwnBatch) {
  StationFixture station;
  station.Bench("com1", 3);
  station.Bench("com2", 3,
                [](int unit) { return unit == 1 ? ScenarioOf({"cut=40"}) : sim::Scenario{}; });
  EXPECT_EQ(station.Run({"--port", "com1,com2", "--repeat", "3"}), kExitPortLost);
  const auto lines = station.OutLines();
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 3, lines.end()),
      (std::vector<std::string>{
          "com1: Einheiten: 3, davon fehlgeschlagen: 0; kleinste Reserve 51 ms (Sicherheits-Code, "
          "Einheit 1)",
          "com2: Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 8 bei 1 Einheit); Adapter "
          "1× verloren; kleinste Reserve 51 ms (Sicherheits-Code, Einheit 1)",
          "Meiste Fehler: com2 (1 von 1 Einheit)"}));
  EXPECT_EQ(station.benches["com1"]->line.FirmwareLines().size(), 3u);
}

TEST(Station, NamesTheSocketWithTheMostFailures) {
  StationFixture station;
  station.Bench("com1", 3,
                [](int unit) { return unit == 2 ? ScenarioOf({"reply:C=C?"}) : sim::Scenario{}; });
  station.Bench("com2", 3,
                [](int unit) { return unit == 2 ? sim::Scenario{} : ScenarioOf({"wrong:code"}); });
  station.Bench("com3", 3);
  EXPECT_EQ(station.Run({"--port", "com1,com2,com3", "--repeat", "3"}), kExitEraseRefused);
  const auto lines = station.OutLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 3],
            "com2: Einheiten: 3, davon fehlgeschlagen: 2 (Exit-Status 5 bei 2 Einheiten); "
            "kleinste Reserve 50 ms (Sicherheits-Code, Einheit 2)");
  EXPECT_EQ(lines.back(), "Meiste Fehler: com2 (2 von 3 Einheiten)");
}

TEST(Station, EndOfInputEndsEveryPortsBatchBetweenUnits) {
  StationFixture station;
  station.Bench("com1", 0);
  station.Bench("com2", 0);
  // Ctrl-D at 5 s: each port has done unit 1 (about 1.2 s) and is in its 3 s of quiet.
  for (auto& [name, bench] : station.benches)
    bench->events.RequestAt(Request::kEndOfInput, 5'000'000);
  EXPECT_EQ(station.Run({"--port", "com1,com2", "--repeat"}), kExitSuccess);
  const auto lines = station.OutLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"com1: Einheiten: 1, davon fehlgeschlagen: 0; kleinste "
                                      "Reserve 51 ms (Sicherheits-Code, Einheit 1)",
                                      "com2: Einheiten: 1, davon fehlgeschlagen: 0; kleinste "
                                      "Reserve 51 ms (Sicherheits-Code, Einheit 1)"}));
  for (const auto& [name, bench] : station.benches) {
    EXPECT_EQ(bench->line.FirmwareLines().size(), 1u) << name;
  }
}

struct PhaseRow {
  const char* name;
  std::uint64_t after_bytes;  // Ctrl-C once com1's unit has received this many bytes
  bool com1_finishes;         // the unit was unlocked by then, so it is written whole
};
void PrintTo(const PhaseRow& row, std::ostream* os) { *os << row.name; }

class StationInterrupt : public ::testing::TestWithParam<PhaseRow> {};

TEST_P(StationInterrupt, PortsWaitingStopAtOncePortsWritingFinishTheirUnit) {
  const PhaseRow& row = GetParam();
  // The moment com1's unit has received after_bytes, found by a lone run of the same device.
  std::uint64_t request_us = 0;
  {
    CliFixture probe;
    probe.line.on_write = [&](std::uint64_t bytes) {
      if (bytes == row.after_bytes && request_us == 0) request_us = probe.clock.NowUs() + 1;
    };
    probe.Run({"--port", "com1", "--baud", "9600"});
    ASSERT_NE(request_us, 0u);
  }
  StationFixture station;
  station.Bench("com1");                          // answers at once
  station.Bench("com2", 1, Faults({"silence"}));  // waits for its loader
  station.Bench("com3", 1, [](int) { return ScenarioOf({}, ResetAfterFirstCall(20'000)); });
  // The signal comes to the whole station at one moment of the wall time.
  for (auto& [name, bench] : station.benches)
    bench->events.RequestAt(Request::kInterrupt, request_us);

  EXPECT_EQ(station.Run({"--port", "com1,com2,com3", "--baud", "9600", "--repeat"}),
            kExitInterrupted);

  const std::string com1 = ToolBytes(station.benches["com1"]->line.Unit());
  if (row.com1_finishes) {
    EXPECT_EQ(com1.size(), kWholeUpdateBytes);
    ASSERT_EQ(station.benches["com1"]->line.FirmwareLines().size(), 1u);
    EXPECT_EQ(station.benches["com1"]->line.FirmwareLines()[0].rfind("firmware: 9600 baud 8N1 ", 0),
              0u);
  } else {
    EXPECT_EQ(com1, "D");
  }
  for (const char* waiting : {"com2", "com3"}) {
    StationBench& bench = *station.benches[waiting];
    // Ended at the request, with nothing sent after it (the port closed at once): only calls
    // for the loader.
    EXPECT_EQ(bench.clock.NowUs(), request_us + kCallCostUs) << waiting;
    EXPECT_FALSE(bench.line.IsOpen()) << waiting;
    const std::string bytes = ToolBytes(bench.line.Unit());
    EXPECT_EQ(bytes, std::string(bytes.size(), 'D')) << waiting;
    // Each byte reaches the device one byte time after it went out.
    for (const auto& byte : bench.line.Unit().Transcript()) {
      if (byte.direction == sim::Direction::kToDevice) {
        EXPECT_LT(byte.time_us, request_us + sim::kByteTimeUs) << waiting;
      }
    }
  }
  const auto lines = station.OutLines();
  EXPECT_EQ(lines.back(), "Abgebrochen.");
  EXPECT_EQ(lines[lines.size() - 3], "com2: Einheiten: 0, davon fehlgeschlagen: 0; abgebrochen");
}

// clang-format off
const PhaseRow kPhases[] = {
  {"ConnectWait",  1,                 false},
  {"SecurityCode", 2,                 true},
  {"Erase",        5,                 true},
  {"Programming",  10,                true},
  {"StartByte",    kWholeUpdateBytes, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Phases, StationInterrupt, ::testing::ValuesIn(kPhases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Station, OneTracePerPortNamedAfterIt) {
  StationFixture station;
  station.Bench("com1");
  station.Bench("com2");
  EXPECT_EQ(station.Run({"--port", "com1,com2", "--trace", "/tmp/run.trace"}), kExitSuccess);
  ASSERT_EQ(station.traces.size(), 2u);
  for (const char* port : {"com1", "com2"}) {
    const std::string trace = station.traces["/tmp/run-" + std::string(port) + ".trace"].str();
    EXPECT_NE(trace.find("open " + std::string(port)), std::string::npos) << trace;
    EXPECT_NE(trace.find("> 53 S"), std::string::npos) << trace;
  }
}

TEST(Station, ATraceThatCannotBeMadeStopsEveryPortBeforeItOpens) {
  StationFixture station;
  station.Bench("com1");
  station.Bench("com2");
  EXPECT_EQ(station.Run({"--port", "com1,com2", "--trace", "/missing-folder/t"}), kExitUsage);
  EXPECT_EQ(station.err.str(),
            "trelvin2-cli: --trace /missing-folder/t-com1: die Datei kann nicht angelegt werden\n");
  EXPECT_EQ(station.benches["com1"]->opens + station.benches["com2"]->opens, 0);
}

TEST(Station, TracePathsTellThePortsApart) {
  EXPECT_EQ(PortTracePath("run.trace", "com2"), "run-com2.trace");
  EXPECT_EQ(PortTracePath("trace", "com1"), "trace-com1");
  EXPECT_EQ(PortTracePath("/tmp/x.d/trace", "/dev/ttyUSB0"), "/tmp/x.d/trace-ttyUSB0");
  EXPECT_EQ(PortTracePath(".trace", "com1"), ".trace-com1");
  EXPECT_EQ(PortTracePath("a/b.c.log", "/dev/serial/by-id/usb-X:1"),
            "a/b.c-serial_by-id_usb-X_1.log");
}

TEST(Station, TracePathsOnWindowsTakeBothSeparators) {
  // A dot in a folder's name is no extension, whichever separator ends the folder.
  EXPECT_EQ(PortTracePath("C:\\Users\\max.mustermann\\run", "com1", "\\/"),
            "C:\\Users\\max.mustermann\\run-com1");
  EXPECT_EQ(PortTracePath("C:/Users/max.mustermann/run", "com1", "\\/"),
            "C:/Users/max.mustermann/run-com1");
  EXPECT_EQ(PortTracePath("C:\\Users\\max.mustermann\\run.trace", "COM12", "\\/"),
            "C:\\Users\\max.mustermann\\run-COM12.trace");
  // On POSIX a backslash is part of a name.
  EXPECT_EQ(PortTracePath("a.b\\run", "com1"), "a-com1.b\\run");
}

TEST(Station, TwoNamesForOneDeviceAreRefusedBeforeAnythingIsSent) {
  StationFixture station;
  station.Bench("com1");
  station.Bench("com2");
  station.Bench("com3");
  station.devices = {{"com1", "ttyUSB0"}, {"com3", "ttyUSB0"}};
  EXPECT_EQ(station.Run({"--port", "com1,com2,com3", "--trace", "/tmp/t"}), kExitUsage);
  EXPECT_EQ(station.ErrLines().front(), "trelvin2-cli: --port: com1 und com3 sind dasselbe Gerät");
  EXPECT_EQ(station.out.str(), "");
  EXPECT_TRUE(station.traces.empty());
  for (const auto& [name, bench] : station.benches) EXPECT_EQ(bench->opens, 0) << name;
}

TEST(Station, TraceNamesThatMeetAreRefusedBeforeAnythingIsSent) {
  StationFixture station;
  station.platform.port_name_ok = [](std::string_view) { return true; };
  station.Bench("d1/tty");
  station.Bench("d1_tty");
  EXPECT_EQ(station.Run({"--port", "d1/tty,d1_tty", "--trace", "run.trace"}), kExitUsage);
  EXPECT_EQ(station.err.str(),
            "trelvin2-cli: --trace run-d1_tty.trace: die Aufzeichnungen von d1/tty und d1_tty "
            "bekämen denselben Namen\n");
  EXPECT_TRUE(station.traces.empty());
  for (const auto& [name, bench] : station.benches) EXPECT_EQ(bench->opens, 0) << name;
}

TEST(Station, ATraceTargetThatIsNoPlainFileTakesEveryPortsLinesUnderItsName) {
  for (const int ports : {1, 2}) {
    StationFixture station;
    station.platform.trace_target_shared = [](const std::string& path) {
      return path == "/dev/null";
    };
    station.Bench("com1");
    station.Bench("com2");
    EXPECT_EQ(station.Run({"--port", ports == 1 ? "com1" : "com1,com2", "--trace", "/dev/null"}),
              kExitSuccess);
    // Nothing is made beside it.
    ASSERT_EQ(station.traces.size(), 1u) << ports;
    const auto lines = CliFixture::Lines(station.traces["/dev/null"].str());
    ASSERT_FALSE(lines.empty());
    if (ports == 1) {
      EXPECT_EQ(LinesStartingWith(lines, "com1: ").size(), 0u);  // a lone port's trace as it is
    } else {
      EXPECT_EQ(
          LinesStartingWith(lines, "com1: ").size() + LinesStartingWith(lines, "com2: ").size(),
          lines.size());
      for (const char* port : {"com1: ", "com2: "}) {
        const auto own = LinesStartingWith(lines, port);
        EXPECT_EQ(std::count_if(own.begin(), own.end(),
                                [](const std::string& line) {
                                  return line.find("> 53 S") != std::string::npos;
                                }),
                  1)
            << port;
      }
    }
  }
}

TEST(Station, WithJsonEveryPortHasALineThoseThatCouldNotOpenToo) {
  StationFixture station;
  station.Bench("com1");
  // com2: nothing there
  EXPECT_EQ(station.Run({"--port", "com1,com2", "--json"}), kExitPortNotOpened);
  // Each port's lines, then its summary; the port that could not open has no unit and no margin.
  const auto json = station.OutLines();
  ASSERT_EQ(json.size(), 4u) << station.out.str();
  auto com2 = LinesStartingWith(json, "{\"unit\":null,");
  ASSERT_EQ(com2.size(), 3u) << station.out.str();
  std::stable_sort(com2.begin(), com2.end(), [](const std::string& a, const std::string& b) {
    return a.find("\"com1\"") != std::string::npos && b.find("\"com1\"") == std::string::npos;
  });
  EXPECT_EQ(com2[0],
            "{\"unit\":null,\"result\":\"summary\",\"exit_status\":0,\"port\":\"com1\","
            "\"units\":1,\"failed\":0,\"failures\":{},\"lost\":0,\"smallest_margin_ms\":51,"
            "\"margin_of\":\"security\",\"margin_unit\":1,\"time\":\"2026-12-10T15:00:00.000Z\"}");
  EXPECT_EQ(com2[1],
            "{\"unit\":null,\"result\":\"port-not-opened\",\"exit_status\":3,\"port\":\"com2\","
            "\"reason\":\"COM-Port konnte nicht geöffnet werden: com2\","
            "\"time\":\"2026-12-10T15:00:00.000Z\"}");
  EXPECT_EQ(com2[2],
            "{\"unit\":null,\"result\":\"summary\",\"exit_status\":3,\"port\":\"com2\","
            "\"units\":0,\"failed\":0,\"failures\":{},\"lost\":0,\"smallest_margin_ms\":null,"
            "\"margin_of\":null,\"margin_unit\":null,\"time\":\"2026-12-10T15:00:00.000Z\"}");

  // A lone port too.
  CliFixture lone;
  lone.port_held = true;
  EXPECT_EQ(lone.Run({"--port", "com1", "--json"}), kExitPortNotOpened);
  EXPECT_EQ(lone.OutLines(),
            (std::vector<std::string>{
                "{\"unit\":null,\"result\":\"port-not-opened\",\"exit_status\":3,\"port\":\"com1\","
                "\"reason\":\"COM-Port konnte nicht geöffnet werden: com1\","
                "\"time\":\"2026-12-10T15:00:00.000Z\"}"}));
}

// A close request that ends a batch before a port's first unit: the port still has its JSON line,
// in a station and alone.
struct EarlyEndRow {
  const char* name;
  Request request;
  int status;
  const char* line;  // the JSON line's start, up to its port
  const char* reason;
};
void PrintTo(const EarlyEndRow& row, std::ostream* os) { *os << row.name; }

class EarlyEnd : public ::testing::TestWithParam<EarlyEndRow> {};

TEST_P(EarlyEnd, APortWithoutAUnitSaysSoInItsJsonLine) {
  const EarlyEndRow& row = GetParam();
  const auto line_of = [&](const char* port) {
    return std::string(row.line) + ",\"port\":\"" + port + "\",\"reason\":\"" + row.reason + "\",";
  };
  StationFixture station;
  station.Bench("com1");
  station.Bench("com2", 1, Faults({"silence"}));
  // At 5 s com1's unit is done, com2 still waits for its loader.
  for (auto& [name, bench] : station.benches) bench->events.RequestAt(row.request, 5'000'000);
  EXPECT_EQ(station.Run({"--port", "com1,com2", "--repeat", "--json"}), row.status);
  // Each port ends with its summary, the port without a unit with zero counts.
  const auto json = station.OutLines();
  ASSERT_EQ(json.size(), 4u) << station.out.str();
  EXPECT_EQ(LinesStartingWith(json, "{\"unit\":1,\"result\":\"success\",").size(), 1u);
  EXPECT_EQ(LinesStartingWith(json, line_of("com2")).size(), 1u) << station.out.str();
  EXPECT_EQ(
      LinesStartingWith(json, "{\"unit\":null,\"result\":\"summary\",\"exit_status\":" +
                                  std::to_string(row.status) +
                                  ",\"port\":\"com2\",\"units\":0,\"failed\":0,\"failures\":{},"
                                  "\"lost\":0,\"smallest_margin_ms\":null,\"margin_of\":null,"
                                  "\"margin_unit\":null,\"time\":\"2026-12-10T15:00:00.000Z\"}")
          .size(),
      1u);

  CliFixture lone(1, Faults({"silence"}));
  lone.events.RequestAt(row.request, 5'000'000);
  EXPECT_EQ(lone.Run({"--port", "com1", "--repeat", "--json"}), row.status);
  const auto lone_json = lone.OutLines();
  ASSERT_EQ(lone_json.size(), 2u) << lone.out.str();
  EXPECT_EQ(lone_json[0].rfind(line_of("com1"), 0), 0u) << lone_json[0];
  EXPECT_EQ(lone_json[1].rfind("{\"unit\":null,\"result\":\"summary\",", 0), 0u) << lone_json[1];
}

// clang-format off
const EarlyEndRow kEarlyEnds[] = {
  {"Interrupt",  Request::kInterrupt,  kExitInterrupted,
   "{\"unit\":null,\"result\":\"interrupted\",\"exit_status\":130",
   "abgebrochen, bevor eine Einheit begann"},
  {"EndOfInput", Request::kEndOfInput, kExitSuccess,
   "{\"unit\":null,\"result\":\"input-ended\",\"exit_status\":0",
   "Eingabe beendet (Strg-D), bevor eine Einheit begann"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, EarlyEnd, ::testing::ValuesIn(kEarlyEnds),
                         [](const auto& info) { return std::string(info.param.name); });

struct LostRow {
  const char* name;
  std::string fault;
  const char* step_text;  // what the failing step would say, were the port there
};
void PrintTo(const LostRow& row, std::ostream* os) { *os << row.name; }

class LostPort : public ::testing::TestWithParam<LostRow> {};

TEST_P(LostPort, IsToldOnceInPlaceOfTheStepsFailure) {
  const LostRow& row = GetParam();
  StationFixture station;
  station.Bench("com1", 1, Faults({row.fault}));
  station.Bench("com2");
  EXPECT_EQ(station.Run({"--port", "com1,com2", "--json", "--trace", "t"}), kExitPortLost);
  const auto human = station.ErrLines();
  EXPECT_EQ(LinesStartingWith(human, "com1: Die Verbindung zum COM-Port ist verloren").size(), 1u)
      << station.err.str();
  EXPECT_EQ(LinesStartingWith(human, std::string("com1: ") + row.step_text).size(), 0u)
      << station.err.str();
  const auto json = LinesStartingWith(station.OutLines(), "{\"unit\":1,\"result\":\"port-lost\"");
  ASSERT_EQ(json.size(), 1u) << station.out.str();
  EXPECT_NE(json[0].find("\"reason\":\"Die Verbindung zum COM-Port ist verloren\""),
            std::string::npos)
      << json[0];
  const std::string trace = station.traces["t-com1"].str();
  EXPECT_NE(trace.find("Die Verbindung zum COM-Port ist verloren"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(row.step_text), std::string::npos) << trace;
}

// clang-format off
const LostRow kLostRows[] = {
  {"InTheErase",       "cut=6",  "Fehler beim Löschen"},
  {"InTheProgramming", "cut=23", "Fehler beim"},
  {"InTheTransfer",    "cut=40", "Fehler beim"},  // the step sets the bar after its failure
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, LostPort, ::testing::ValuesIn(kLostRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Station, EachPortIsClosedByItsOwnRunWhenItsBatchEnds) {
  StationFixture station;
  station.Bench("com1");
  station.Bench("com2", 1, Faults({"reply:C=C?"}));
  station.Bench("com3", 1, Faults({"cut=20"}));
  station.Run({"--port", "com1,com2,com3"});
  // The fixture keeps the lines past the run: a port still open now was left to its link.
  for (const auto& [name, bench] : station.benches) {
    EXPECT_EQ(bench->opens, 1) << name;
    EXPECT_FALSE(bench->line.IsOpen()) << name;
  }
}

// A stream into a terminal model, byte for byte as written.
class TerminalStream : public std::ostream {
 public:
  explicit TerminalStream(TerminalModel& model) : std::ostream(nullptr), buffer_(model) {
    rdbuf(&buffer_);
  }

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(TerminalModel& model_in) : model(model_in) {}
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        const char ch = traits_type::to_char_type(c);
        model.Feed(std::string_view(&ch, 1));
      }
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      model.Feed(std::string_view(text, static_cast<std::size_t>(count)));
      return count;
    }
    TerminalModel& model;
  };
  Buffer buffer_;
};

// The fixture's platform with standard output and error on one terminal of `columns` columns,
// which the run may resize (columns changes when a hook says so; the model follows as the run
// asks, before it draws at the new width).
struct OnATerminal {
  OnATerminal(const CliPlatform& base, std::size_t columns_in)
      : model(columns_in), stream(model), platform(stream, stream), columns(int(columns_in)) {
    platform.port_name_ok = base.port_name_ok;
    platform.port_for = base.port_for;
    platform.open_trace = base.open_trace;
    platform.now = base.now;
    platform.out_is_terminal = true;
    platform.err_is_terminal = true;
    platform.terminal_columns = [this] {
      const int wanted = columns.load();
      if (wanted != shown) {
        model.Resize(static_cast<std::size_t>(wanted));
        shown = wanted;
      }
      return wanted;
    };
    shown = columns;
  }

  TerminalModel model;
  TerminalStream stream;
  CliPlatform platform;
  std::atomic<int> columns;
  int shown = 0;
};

struct BoardRow {
  const char* name;
  std::size_t columns;
  std::size_t resized_to;  // at com1's tenth byte; 0: never
};
void PrintTo(const BoardRow& row, std::ostream* os) { *os << row.name; }

class Board : public ::testing::TestWithParam<BoardRow> {};

TEST_P(Board, KeepsALineInPlaceForEachPortAsWideAsTheTerminal) {
  const BoardRow& row = GetParam();
  StationFixture station;
  station.Bench("com1");
  station.Bench("com2", 1, Faults({"reply:C=C?"}));
  OnATerminal terminal(station.platform, row.columns);
  if (row.resized_to != 0) {
    station.benches["com1"]->line.on_write = [&](std::uint64_t bytes) {
      if (bytes == 10) terminal.columns = static_cast<int>(row.resized_to);
    };
  }
  EXPECT_EQ(CliMain({"--port", "com1,com2"}, terminal.platform), kExitEraseRefused);

  const std::size_t width = row.resized_to != 0 ? row.resized_to : row.columns;
  const auto rows = terminal.model.Rows();
  const auto lines = terminal.model.Lines();
  // The summaries last (wrapped where the terminal is narrow); above them the two ports' lines as
  // they ended; above those the messages.
  std::vector<std::string> board;
  for (const char* port : {"com1  ", "com2  "}) {
    const auto rows_of_port = LinesStartingWith(lines, port);
    ASSERT_EQ(rows_of_port.size(), 1u) << port;
    board.push_back(rows_of_port.back());
  }
  EXPECT_EQ(board[0].rfind("com1  ", 0), 0u) << board[0];
  EXPECT_EQ(board[1].rfind("com2  ", 0), 0u) << board[1];
  for (const auto& line : board) {
    EXPECT_LE(TerminalModel::ColumnsOf(line), width - 1) << line;
  }
  if (width >= 80) {
    EXPECT_NE(board[0].find("Einheit 1: erfolgreich (115200 Baud 8N1, "), std::string::npos);
    EXPECT_NE(board[0].find("[################] 100 %"), std::string::npos) << board[0];
    EXPECT_NE(board[1].find("Einheit 1: Löschen abgelehnt (Exit-Status 6)"), std::string::npos);
    EXPECT_NE(board[1].find("[----------------]   0 %"), std::string::npos) << board[1];
  } else {
    EXPECT_EQ(board[0].rfind("com1  100 %  ", 0), 0u) << board[0];
    EXPECT_EQ(board[1].rfind("com2    0 %  ", 0), 0u) << board[1];
  }
  // Every message went above the board, whole (a long one wrapped, never overwritten); a
  // terminal that shrinks cuts the lines it showed before, whatever wrote them.
  if (row.resized_to == 0 || row.resized_to > row.columns) {
    EXPECT_EQ(LinesStartingWith(lines, "com2: Fehler beim Löschen des Modems").size(), 1u);
    EXPECT_EQ(LinesStartingWith(lines, "com2: Fehler beim Löschen der Schnittstellen Daten").size(),
              1u);
    EXPECT_EQ(LinesStartingWith(lines, "com1: Einheit 1: erfolgreich (115200 Baud 8N1, ").size(),
              1u);
  }
  // The ports' lines appear once each.
  EXPECT_EQ(LinesStartingWith(rows, "com1  ").size(), 1u);
  EXPECT_EQ(LinesStartingWith(rows, "com2  ").size(), 1u);
}

// clang-format off
const BoardRow kBoardRows[] = {
  {"Columns80",       80,  0},
  {"Columns20",       20,  0},
  {"ShrunkTo20",      80,  20},
  {"WidenedTo80",     20,  80},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Widths, Board, ::testing::ValuesIn(kBoardRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Station, JsonOnTheBoardsTerminalScrollsAboveTheBoard) {
  StationFixture station;
  station.Bench("com1", 2);
  station.Bench("com2", 2);
  OnATerminal terminal(station.platform, 80);
  EXPECT_EQ(CliMain({"--port", "com1,com2", "--json", "--repeat", "2"}, terminal.platform),
            kExitSuccess);
  const auto lines = terminal.model.Lines();
  // Each JSON object whole on its lines (wrapped at the terminal's width, never overwritten).
  const auto json = LinesStartingWith(lines, "{\"unit\":");
  ASSERT_EQ(json.size(), 6u);  // two units and the summary per port
  for (const auto& line : json) EXPECT_EQ(line.back(), '}') << line;
  const auto rows = terminal.model.Rows();
  EXPECT_EQ(LinesStartingWith(rows, "com1  ").size(), 1u);
  EXPECT_EQ(LinesStartingWith(rows, "com2  ").size(), 1u);
}

// A socket that follows its place: its adapter pulled in a batch, the next one at the same place.
constexpr const char* kPlace = "pci-0000:00:14.0-usb-0:1.2:1.0";

struct FollowRow {
  const char* name;
  const char* second_unit_fault;  // of the second unit the line brings
  int repeat;
  std::optional<int> back_after_ms;  // none: no adapter comes back
  int refused_for_ms;                // the new adapter's port refuses opens so long
  std::optional<int> interrupt_at_s;
  int status;
  std::vector<std::string> results;  // com1's JSON lines' results, in order
  int opens;                         // of com1's port
};
void PrintTo(const FollowRow& row, std::ostream* os) { *os << row.name; }

class FollowsItsPlace : public ::testing::TestWithParam<FollowRow> {};

TEST_P(FollowsItsPlace, AndNeverLeavesIt) {
  const FollowRow& row = GetParam();
  StationFixture station;
  StationBench& follows = station.Bench("com1", 0, [&row](int unit) {
    return unit == 2 ? ScenarioOf({row.second_unit_fault}) : sim::Scenario{};
  });
  follows.place = kPlace;
  follows.back_after_ms = row.back_after_ms;
  follows.refused_for_ms = row.refused_for_ms;
  if (row.interrupt_at_s) {
    follows.events.RequestAt(Request::kInterrupt, std::uint64_t(*row.interrupt_at_s) * 1000000);
  }
  station.Bench("com2", row.repeat);
  const std::string repeat = std::to_string(row.repeat);
  EXPECT_EQ(station.Run({"--port", "com1,com2", "--repeat", repeat, "--json"}), row.status)
      << station.err.str();

  std::vector<std::string> results;
  for (const auto& line : station.OutLines()) {
    if (line.find("\"port\":\"com1\"") == std::string::npos) continue;
    const auto at = line.find("\"result\":\"") + 10;
    results.push_back(line.substr(at, line.find('"', at) - at));
    if (results.back().starts_with("adapter-")) {
      EXPECT_NE(line.find(std::string("\"place\":\"") + kPlace + "\""), std::string::npos) << line;
    }
    if (results.back() == "summary") {
      EXPECT_NE(line.find("\"lost\":1,"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(results, row.results);
  EXPECT_EQ(follows.opens, row.opens);
  // One human line for the adapter that went and one for the one that came.
  const auto human = LinesOf(station.ErrLines(), "com1");
  EXPECT_EQ(std::count(human.begin(), human.end(),
                       std::string("Adapter am Platz ") + kPlace +
                           " verloren; es wird auf einen Adapter am selben Platz gewartet "
                           "(Strg-C beendet)"),
            1);
  EXPECT_EQ(
      std::count(human.begin(), human.end(), std::string("Adapter wieder am Platz ") + kPlace),
      follows.returns);
  EXPECT_TRUE(std::none_of(human.begin(), human.end(),
                           [](const std::string& line) {
                             return line == "Die Verbindung zum COM-Port ist verloren";
                           }) ||
              row.results[1] == "port-lost");
  // The other socket ran its batch whatever became of this one.
  EXPECT_EQ(station.benches["com2"]->line.FirmwareLines().size(), std::size_t(row.repeat));
  if (row.interrupt_at_s) {
    EXPECT_LT(follows.clock.NowUs(), std::uint64_t(*row.interrupt_at_s + 1) * 1000000);
  }
}

const FollowRow kFollowRows[] = {
    {"LostInAUnitThenBack",
     "cut=40",
     3,
     5000,
     0,
     std::nullopt,
     kExitPortLost,
     {"success", "port-lost", "adapter-lost", "adapter-back", "success", "summary"},
     2},
    // Pulled while the socket waited for its next unit: no unit went with it.
    {"LostBeforeAUnitThenBack",
     "cut=1",
     2,
     5000,
     0,
     std::nullopt,
     kExitSuccess,
     {"success", "adapter-lost", "adapter-back", "success", "summary"},
     2},
    {"OpenedOnceThePermissionComes",
     "cut=1",
     2,
     5000,
     700,
     std::nullopt,
     kExitSuccess,
     {"success", "adapter-lost", "adapter-back", "success", "summary"},
     3},
    {"RefusedPastTheBound",
     "cut=1",
     2,
     5000,
     60000,
     std::nullopt,
     kExitPortNotOpened,
     {"success", "adapter-lost", "adapter-back", "port-not-opened", "summary"},
     3},
    {"InterruptedWhileNoAdapterComes",
     "cut=1",
     2,
     std::nullopt,
     0,
     600,
     kExitInterrupted,
     {"success", "adapter-lost", "summary"},
     1},
};
INSTANTIATE_TEST_SUITE_P(Rows, FollowsItsPlace, ::testing::ValuesIn(kFollowRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Station, TheRefusalPastTheBoundNamesThePlaceAndTheReason) {
  StationFixture station;
  StationBench& follows = station.Bench(
      "com1", 0, [](int unit) { return unit == 2 ? ScenarioOf({"cut=1"}) : sim::Scenario{}; });
  follows.place = kPlace;
  follows.back_after_ms = 1000;
  follows.refused_for_ms = 60000;
  station.Bench("com2", 2);
  EXPECT_EQ(station.Run({"--port", "com1,com2", "--repeat", "2"}), kExitPortNotOpened);
  const auto lines = LinesOf(station.OutLines(), "com1");
  const auto refusal = std::find(lines.begin(), lines.end(),
                                 std::string("COM-Port konnte nicht geöffnet werden: com1, Adapter "
                                             "am Platz ") +
                                     kPlace + " (2 s lang versucht)");
  ASSERT_NE(refusal, lines.end()) << station.out.str();
  ASSERT_NE(refusal + 1, lines.end());
  EXPECT_EQ(*(refusal + 1), "keine Berechtigung (Gruppe dialout)");
  // Woken by the port's changes, not by a clock: none came, so one wait to the bound.
  EXPECT_EQ(follows.change_waits, 1);
  EXPECT_EQ(station.ErrLines().back().rfind("trelvin2-cli: Exit-Status 3 von com1", 0), 0u)
      << station.err.str();
}

TEST(Station, WithoutAWatchALostAdapterEndsTheBatchAsWithoutAPlace) {
  StationFixture station;
  StationBench& bench = station.Bench(
      "com1", 0, [](int unit) { return unit == 2 ? ScenarioOf({"cut=1"}) : sim::Scenario{}; });
  bench.place = kPlace;
  bench.unwatched = true;
  EXPECT_EQ(station.Run({"--port", "com1", "--repeat", "3"}), kExitPortLost);
  const auto lines = station.OutLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::string("Der Platz ") + kPlace +
                          " lässt sich nicht überwachen; die Serie endet"),
            lines.end())
      << station.out.str();
  // The summary says why the batch ended with status 8, which its one good unit does not.
  EXPECT_EQ(lines.back(),
            "Einheiten: 1, davon fehlgeschlagen: 0; Adapter 1× verloren; kleinste Reserve 51 ms "
            "(Sicherheits-Code, Einheit 1); Serie beendet: der Platz lässt sich nicht überwachen "
            "(Exit-Status 8)");
}

TEST(Station, WithoutABatchOrAPlaceALostAdapterEndsTheSocket) {
  for (const bool batch : {false, true}) {
    StationFixture station;
    StationBench& bench = station.Bench("com1", 0, Faults({"cut=40"}));
    bench.place = batch ? "" : kPlace;
    bench.back_after_ms = 1000;
    std::vector<std::string> args = {"--port", "com1", "--json"};
    if (batch) args.insert(args.end(), {"--repeat", "3"});
    EXPECT_EQ(station.Run(args), kExitPortLost);
    EXPECT_EQ(bench.returns, 0);
    EXPECT_EQ(bench.opens, 1);
    EXPECT_EQ(LinesStartingWith(station.OutLines(), "{\"unit\":null,\"result\":\"adapter-").size(),
              0u)
        << station.out.str();
  }
}

// Standard error is unbuffered: each piece a stream is handed is a write of its own. The ports of
// a station log the same step in the same instant, each line under the output's lock, so a line
// reaches the stream whole, its newline with it, in one piece.
class Pieces : public std::streambuf {
 public:
  std::vector<std::string> pieces;

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pieces.emplace_back(text, static_cast<std::size_t>(count));
    return count;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      pieces.emplace_back(1, traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }
};

TEST(StationOutputTest, EachLineReachesAnUnbufferedStreamInOnePiece) {
  Pieces human_pieces;
  Pieces err_pieces;
  std::ostream human(&human_pieces);
  std::ostream err(&err_pieces);
  std::ostringstream json;
  human.setf(std::ios::unitbuf);
  err.setf(std::ios::unitbuf);
  StationOutput output({"com1", "links-2"}, {human, err, json}, false);
  output.HumanLine(1, "Fortschritt: 14 %");
  output.ErrLine(0, "Port com1 nicht gefunden");
  output.FinalLine("2 Einheiten");
  output.FinalErrLine("trelvin2-cli: Exit-Status 3");
  EXPECT_EQ(human_pieces.pieces,
            (std::vector<std::string>{"links-2: Fortschritt: 14 %\n", "2 Einheiten\n"}));
  EXPECT_EQ(err_pieces.pieces, (std::vector<std::string>{"com1: Port com1 nicht gefunden\n",
                                                         "trelvin2-cli: Exit-Status 3\n"}));
}

}  // namespace
}  // namespace trelvin2
