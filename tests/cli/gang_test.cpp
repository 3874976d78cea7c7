// Several ports at once: each port its own unit or batch, opened, refused and reported as a lone
// port is; one exit status for all by a fixed rule; Ctrl-C in each phase stops the ports that
// wait for a loader at once and lets the others finish their unit; one trace per port.
#include <gtest/gtest.h>

#include "app/cli/exit_status.h"
#include "app/cli/gang_run.h"
#include "tests/cli/gang_fixture.h"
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

TEST(Gang, EachPortShowsWhatALonePortShowsUnderItsName) {
  // What a lone port shows, for each of the three devices.
  const std::vector<std::vector<std::string>> faults = {{}, {"reply:W#2=W?"}, {"silence"}};
  GangFixture gang;
  for (int i = 0; i < 3; ++i) gang.Seat("com" + std::to_string(i + 1), 1, Faults(faults[i]));
  gang.Run({"--port", "com1,com2,com3", "--baud", "9600"});

  for (int i = 0; i < 3; ++i) {
    const std::string port = "com" + std::to_string(i + 1);
    CliFixture lone(1, Faults(faults[i]));
    lone.Run({"--port", "com1", "--baud", "9600"});
    auto lone_lines = lone.OutLines();
    // The lone port is com1; its first line names the port it opened.
    lone_lines.front().replace(lone_lines.front().find("com1"), 4, port);
    auto gang_lines = LinesOf(gang.OutLines(), port);
    ASSERT_FALSE(gang_lines.empty()) << port;
    gang_lines.pop_back();  // the summary
    EXPECT_EQ(gang_lines, lone_lines) << port;
    EXPECT_EQ(LinesOf(gang.ErrLines(), port), lone.ErrLines()) << port;
  }
  EXPECT_TRUE(gang.traces.empty());
}

TEST(Gang, AStationWithARefusingACutAndAMissingPort) {
  GangFixture gang;
  gang.Seat("com1");
  gang.Seat("com2", 1, Faults({"reply:W#2=W?"}));
  gang.Seat("com3", 1, Faults({"cut=20"}));  // in the first block's address
  // com4: nothing there
  const int status = gang.Run({"--port", "com1", "--port", "com2,com3", "--port", "com4", "--baud",
                               "19200", "--framing", "8E1"});

  EXPECT_EQ(status, kExitProgramRefused);
  EXPECT_EQ(gang.ErrLines().back(),
            "trelvin2-cli: Exit-Status 7 von com2, dem ersten genannten Port mit einem Fehler");
  const auto lines = gang.OutLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{
                "com1: Einheiten: 1, davon fehlgeschlagen: 0",
                "com2: Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit)",
                "com3: Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 8 bei 1 Einheit)",
                "com4: COM-Port konnte nicht geöffnet werden (Exit-Status 3)"}));
  EXPECT_EQ(LinesStartingWith(lines, "com3: Die Verbindung zum COM-Port ist verloren").size(), 1u);
  EXPECT_EQ(LinesStartingWith(lines, "com4: COM-Port konnte nicht geöffnet werden: com4").size(),
            1u);

  ASSERT_EQ(gang.seats["com1"]->line.FirmwareLines().size(), 1u);
  EXPECT_EQ(gang.seats["com1"]->line.FirmwareLines()[0].rfind("firmware: 19200 baud 8E1 ", 0), 0u);
  EXPECT_TRUE(gang.seats["com2"]->line.FirmwareLines().empty());  // never got "S"
  EXPECT_EQ(ToolBytes(gang.seats["com3"]->line.Unit()).size(), 20u);
  for (const auto& [name, seat] : gang.seats) {
    EXPECT_TRUE(seat->line.violations.empty()) << name << ": " << seat->line.violations.front();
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

class GangStatus : public ::testing::TestWithParam<StatusRow> {};

TEST_P(GangStatus, FirstPortNamedWithAFailure) {
  const StatusRow& row = GetParam();
  GangFixture gang;
  for (const auto& [port, faults] : row.faults) gang.Seat(port, 1, Faults(faults));
  std::vector<std::string> args;
  for (const auto& port : row.ports) args.insert(args.end(), {"--port", port});
  EXPECT_EQ(gang.Run(args), row.status);
  const std::string err = gang.err.str();
  if (std::string(row.err_port).empty()) {
    EXPECT_EQ(err.find("trelvin2-cli: Exit-Status"), std::string::npos) << err;
  } else {
    EXPECT_EQ(gang.ErrLines().back(), "trelvin2-cli: Exit-Status " + std::to_string(row.status) +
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

INSTANTIATE_TEST_SUITE_P(Rows, GangStatus, ::testing::ValuesIn(kStatusRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gang, BatchesAsWholeJsonLinesOnePerUnit) {
  GangFixture gang;
  for (const char* port : {"com1", "com2", "com3"}) gang.Seat(port, 2);
  EXPECT_EQ(gang.Run({"--port", "com1,com2,com3", "--repeat", "2", "--json"}), kExitSuccess);

  const auto json = gang.OutLines();
  ASSERT_EQ(json.size(), 6u) << gang.out.str();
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
                                               "{\"unit\":2,\"result\":\"success\""}))
        << port;
    EXPECT_EQ(gang.seats[port]->line.FirmwareLines().size(), 2u);
  }
  // The human lines went to standard error, the summary last.
  const auto human = gang.ErrLines();
  ASSERT_GE(human.size(), 3u);
  EXPECT_EQ(human.back(), "com3: Einheiten: 2, davon fehlgeschlagen: 0");
  EXPECT_EQ(gang.batches_started, 1);
}

TEST(Gang, ALostPortEndsOnlyItsOwnBatch) {
  GangFixture gang;
  gang.Seat("com1", 3);
  gang.Seat("com2", 3,
            [](int unit) { return unit == 1 ? ScenarioOf({"cut=40"}) : sim::Scenario{}; });
  EXPECT_EQ(gang.Run({"--port", "com1,com2", "--repeat", "3"}), kExitPortLost);
  const auto lines = gang.OutLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{
                "com1: Einheiten: 3, davon fehlgeschlagen: 0",
                "com2: Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 8 bei 1 Einheit)"}));
  EXPECT_EQ(gang.seats["com1"]->line.FirmwareLines().size(), 3u);
}

TEST(Gang, EndOfInputEndsEveryPortsBatchBetweenUnits) {
  GangFixture gang;
  gang.Seat("com1", 0);
  gang.Seat("com2", 0);
  // Ctrl-D at 5 s: each port has done unit 1 (about 1.2 s) and is in its 3 s of quiet.
  for (auto& [name, seat] : gang.seats) seat->events.RequestAt(Request::kEndOfInput, 5'000'000);
  EXPECT_EQ(gang.Run({"--port", "com1,com2", "--repeat"}), kExitSuccess);
  const auto lines = gang.OutLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"com1: Einheiten: 1, davon fehlgeschlagen: 0",
                                      "com2: Einheiten: 1, davon fehlgeschlagen: 0"}));
  for (const auto& [name, seat] : gang.seats) {
    EXPECT_EQ(seat->line.FirmwareLines().size(), 1u) << name;
  }
}

struct PhaseRow {
  const char* name;
  std::uint64_t after_bytes;  // Ctrl-C once com1's unit has received this many bytes
  bool com1_finishes;         // the unit was unlocked by then, so it is written whole
};
void PrintTo(const PhaseRow& row, std::ostream* os) { *os << row.name; }

class GangInterrupt : public ::testing::TestWithParam<PhaseRow> {};

TEST_P(GangInterrupt, PortsWaitingStopAtOncePortsWritingFinishTheirUnit) {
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
  GangFixture gang;
  gang.Seat("com1");                          // answers at once
  gang.Seat("com2", 1, Faults({"silence"}));  // waits for its loader
  gang.Seat("com3", 1, [](int) { return ScenarioOf({}, ResetAfterFirstCall(20'000)); });
  // The signal comes to the whole station at one moment of the wall time.
  for (auto& [name, seat] : gang.seats) seat->events.RequestAt(Request::kInterrupt, request_us);

  EXPECT_EQ(gang.Run({"--port", "com1,com2,com3", "--baud", "9600", "--repeat"}), kExitInterrupted);

  const std::string com1 = ToolBytes(gang.seats["com1"]->line.Unit());
  if (row.com1_finishes) {
    EXPECT_EQ(com1.size(), kWholeUpdateBytes);
    ASSERT_EQ(gang.seats["com1"]->line.FirmwareLines().size(), 1u);
    EXPECT_EQ(gang.seats["com1"]->line.FirmwareLines()[0].rfind("firmware: 9600 baud 8N1 ", 0), 0u);
  } else {
    EXPECT_EQ(com1, "D");
  }
  for (const char* waiting : {"com2", "com3"}) {
    TestSeat& seat = *gang.seats[waiting];
    // Ended at the request, with nothing sent after it: only calls for the loader.
    EXPECT_EQ(seat.clock.NowUs(), request_us) << waiting;
    const std::string bytes = ToolBytes(seat.line.Unit());
    EXPECT_EQ(bytes, std::string(bytes.size(), 'D')) << waiting;
    // Each byte reaches the device one byte time after it went out.
    for (const auto& byte : seat.line.Unit().Transcript()) {
      if (byte.direction == sim::Direction::kToDevice) {
        EXPECT_LT(byte.time_us, request_us + sim::kByteTimeUs) << waiting;
      }
    }
  }
  const auto lines = gang.OutLines();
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

INSTANTIATE_TEST_SUITE_P(Phases, GangInterrupt, ::testing::ValuesIn(kPhases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gang, OneTracePerPortNamedAfterIt) {
  GangFixture gang;
  gang.Seat("com1");
  gang.Seat("com2");
  EXPECT_EQ(gang.Run({"--port", "com1,com2", "--trace", "/tmp/run.trace"}), kExitSuccess);
  ASSERT_EQ(gang.traces.size(), 2u);
  for (const char* port : {"com1", "com2"}) {
    const std::string trace = gang.traces["/tmp/run-" + std::string(port) + ".trace"].str();
    EXPECT_NE(trace.find("open " + std::string(port)), std::string::npos) << trace;
    EXPECT_NE(trace.find("> 53 S"), std::string::npos) << trace;
  }
}

TEST(Gang, ATraceThatCannotBeMadeStopsEveryPortBeforeItOpens) {
  GangFixture gang;
  gang.Seat("com1");
  gang.Seat("com2");
  EXPECT_EQ(gang.Run({"--port", "com1,com2", "--trace", "/missing-folder/t"}), kExitUsage);
  EXPECT_EQ(gang.err.str(),
            "trelvin2-cli: --trace /missing-folder/t-com1: die Datei kann nicht angelegt werden\n");
  EXPECT_EQ(gang.seats["com1"]->opens + gang.seats["com2"]->opens, 0);
}

TEST(Gang, APlatformWithoutSeatsRefusesSeveralPortsBeforeAnyOpens) {
  CliFixture cli;
  EXPECT_EQ(cli.Run({"--port", "com1,com2"}), kExitUsage);
  EXPECT_EQ(cli.ErrLines().front(), "trelvin2-cli: --port: hier nur ein Port auf einmal");
  EXPECT_EQ(cli.line.Unit().Transcript().size(), 0u);
}

TEST(Gang, TracePathsTellThePortsApart) {
  EXPECT_EQ(GangTracePath("run.trace", "com2"), "run-com2.trace");
  EXPECT_EQ(GangTracePath("trace", "com1"), "trace-com1");
  EXPECT_EQ(GangTracePath("/tmp/x.d/trace", "/dev/ttyUSB0"), "/tmp/x.d/trace-ttyUSB0");
  EXPECT_EQ(GangTracePath(".trace", "com1"), ".trace-com1");
  EXPECT_EQ(GangTracePath("a/b.c.log", "/dev/serial/by-id/usb-X:1"),
            "a/b.c-serial_by-id_usb-X_1.log");
}

// What a terminal shows of text: \r, \n, cursor up and down (ESC [ n A/B), erase to the end of
// the line (ESC [ K).
std::vector<std::string> Screen(const std::string& text) {
  std::vector<std::string> rows(1);
  std::size_t row = 0, column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\033') {
      std::size_t end = i + 2;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      const int n = end > i + 2 ? std::stoi(text.substr(i + 2, end - i - 2)) : 1;
      if (text[end] == 'A') row -= static_cast<std::size_t>(n);
      if (text[end] == 'B') row += static_cast<std::size_t>(n);
      if (text[end] == 'K') rows[row].resize(std::min(rows[row].size(), column));
      if (rows.size() <= row) rows.resize(row + 1);
      i = end;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      ++row;
      column = 0;
      if (rows.size() <= row) rows.resize(row + 1);
    } else {
      if (rows[row].size() < column) rows[row].resize(column, ' ');
      if (column < rows[row].size()) {
        rows[row][column] = c;
      } else {
        rows[row] += c;
      }
      ++column;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

TEST(Gang, OnATerminalEachPortKeepsALineInPlace) {
  GangFixture gang;
  gang.platform.out_is_terminal = true;
  gang.Seat("com1");
  gang.Seat("com2", 1, Faults({"reply:C=C?"}));
  EXPECT_EQ(gang.Run({"--port", "com1,com2"}), kExitEraseRefused);

  const auto screen = Screen(gang.out.str());
  // The summary last; above it the two ports' lines as they ended; above those the messages.
  ASSERT_GE(screen.size(), 4u);
  const auto board = std::vector<std::string>(screen.end() - 4, screen.end() - 2);
  EXPECT_EQ(board[0].rfind("com1  Einheit 1: erfolgreich (115200 Baud 8N1, ", 0), 0u) << board[0];
  EXPECT_NE(board[0].find("[################] 100 %"), std::string::npos) << board[0];
  EXPECT_EQ(board[1].rfind("com2  Einheit 1: Löschen abgelehnt (Exit-Status 6)", 0), 0u)
      << board[1];
  EXPECT_NE(board[1].find("[----------------]   0 %"), std::string::npos) << board[1];
  for (const auto& line : board) EXPECT_LE(line.size(), 80u + 2u) << line;  // "…" is 3 bytes
  EXPECT_EQ(LinesStartingWith(screen, "com2: Fehler beim Löschen des Modems").size(), 1u);
  EXPECT_EQ(LinesStartingWith(screen, "com2: Fehler beim Löschen der Schnittstellen Daten").size(),
            1u);
  EXPECT_EQ(LinesStartingWith(screen, "com1: Einheit 1: erfolgreich").size(), 1u);
  // The ports' lines appear once each: every message went above them.
  EXPECT_EQ(LinesStartingWith(screen, "com1  ").size(), 1u);
  EXPECT_EQ(LinesStartingWith(screen, "com2  ").size(), 1u);
}

}  // namespace
}  // namespace trelvin2
