// trelvin2-cli against trelvin2-sim on a pseudo-terminal, in real time: one unit, a batch of three
// as JSON lines (and the processor time they cost), a refused unit reported while the batch goes
// on, and Ctrl-C as a real signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <optional>

#include "tests/cli/cli_child.h"
#include "tests/support/sim_child.h"

namespace trelvin2 {
namespace {

using namespace std::chrono_literals;

// A unit takes a little over a second against a device answering at once, three in a row under
// 5 s; these limits are for a loaded 2-core machine and only end a stuck run.
constexpr auto kRunLimit = 60s;

// Under AddressSanitizer a run's own start and its leak check at the end cost 60 to 145 ms of the
// processor on this machine, as much as the waits of a loop that asked for bytes: there the bound
// cannot tell the two apart, so it is checked in builds without the sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A JSON object of the flat kind the CLI writes: keys and values, strings without escapes.
bool LooksLikeFlatJson(const std::string& line) {
  if (line.size() < 2 || line.front() != '{' || line.back() != '}') return false;
  int quotes = 0;
  for (char c : line) quotes += c == '"';
  return quotes % 2 == 0 && line.find("\"unit\":") == 1;
}

// The whole number after "key": in line; nullopt when the key is missing or its value is no
// number (null).
std::optional<long> NumberAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t value = at + key.size() + 3;
  if (value >= line.size() ||
      !(std::isdigit(static_cast<unsigned char>(line[value])) || line[value] == '-')) {
    return std::nullopt;
  }
  return std::stol(line.substr(value));
}

TEST(CliRealTime, OneUnit) {
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--once"}, PtyLink::kNone);  // reset 2 s after the first "D"
  ASSERT_TRUE(sim.Ready());
  CliChild cli(TRELVIN2_CLI_PROGRAM,
               {"--port", sim.PtyPath(), "--baud", "19200", "--framing", "8E1"});
  EXPECT_EQ(cli.Wait(kRunLimit), 0) << cli.Err();
  const auto lines = Lines(cli.Out());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Einheit 1: erfolgreich (19200 Baud 8E1, ", 0), 0u) << cli.Out();
  sim.ReadRest(10s);
  EXPECT_EQ(sim.Wait(10s), 0);
  EXPECT_NE(sim.Printed().find("\nfirmware: 19200 baud 8E1 "), std::string::npos) << sim.Printed();
}

TEST(CliRealTime, ThreeUnitsAsJsonLines) {
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--devices", "3", "--reset-now"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  CliChild cli(TRELVIN2_CLI_PROGRAM,
               {"--port", sim.PtyPath(), "--baud", "9600", "--repeat", "3", "--json"});
  EXPECT_EQ(cli.Wait(kRunLimit), 0) << cli.Err();
  const auto json = Lines(cli.Out());
  ASSERT_EQ(json.size(), 4u) << cli.Out();  // three units and the summary
  std::optional<long> smallest;
  for (int unit = 1; unit <= 3; ++unit) {
    const std::string& line = json[unit - 1];
    EXPECT_TRUE(LooksLikeFlatJson(line)) << line;
    EXPECT_EQ(line.rfind("{\"unit\":" + std::to_string(unit) + ",\"result\":\"success\"", 0), 0u)
        << line;
    EXPECT_NE(line.find("\"rate\":9600,\"framing\":\"8N1\""), std::string::npos) << line;
    // Every answer came, in its limit, through a real pty: the loader's few milliseconds and
    // what the machine adds (the connect reply is seen at the wait's first look, 100 ms on).
    for (const auto& [answer, limit] : {std::pair<std::string, long>{"connect", 1000},
                                        {"security", 52},
                                        {"erase_max", 130},
                                        {"block_max", 130}}) {
      const std::size_t at = line.find("\"" + answer + "\":{");
      ASSERT_NE(at, std::string::npos) << answer << " in " << line;
      const std::string rest = line.substr(at);
      const std::optional<long> ms = NumberAfter(rest, "ms");
      ASSERT_TRUE(ms) << line;
      EXPECT_GE(*ms, 0) << answer;
      EXPECT_LE(*ms, limit) << answer;
      EXPECT_EQ(NumberAfter(rest, "limit_ms"), limit) << answer;
    }
    const std::optional<long> margin = NumberAfter(line, "margin_ms");
    ASSERT_TRUE(margin) << line;
    EXPECT_GE(*margin, 0);
    if (!smallest || *margin < *smallest) smallest = margin;
  }
  EXPECT_EQ(json[3].rfind("{\"unit\":null,\"result\":\"summary\",\"exit_status\":0,", 0), 0u)
      << json[3];
  EXPECT_NE(json[3].find("\"units\":3,\"failed\":0,\"failures\":{},\"lost\":0,"), std::string::npos)
      << json[3];
  EXPECT_EQ(NumberAfter(json[3], "smallest_margin_ms"), smallest) << json[3];
  EXPECT_EQ(
      Lines(cli.Err()).back().rfind("Einheiten: 3, davon fehlgeschlagen: 0; kleinste Reserve ", 0),
      0u)
      << cli.Err();
  // The waits for the loader's answers sleep: a unit costs a few ms of the processor. Waits that
  // asked for the bytes in a loop spent 40 to 50 ms a unit, all of its acknowledgements' time.
  if (!kSanitized) {
    EXPECT_LT(cli.CpuMs(), 90.0);
  }
  sim.ReadRest(10s);
  EXPECT_EQ(sim.Wait(10s), 0);
  for (int unit = 1; unit <= 3; ++unit) {
    EXPECT_NE(sim.Printed().find("firmware " + std::to_string(unit) + ": 9600 baud 8N1 "),
              std::string::npos)
        << sim.Printed();
  }
}

TEST(CliRealTime, ARefusedUnitIsReportedAndTheBatchGoesOnUntilCtrlC) {
  // The simulator brings the next unit only after a started firmware; the refused unit stays on
  // the line, so the batch is seen going on to wait for unit 2, and Ctrl-C ends it there.
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--reset-now", "--fault", "reply:W#2=W?"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  CliChild cli(TRELVIN2_CLI_PROGRAM, {"--port", sim.PtyPath(), "--repeat", "--json"});
  ASSERT_TRUE(cli.WaitForErr("Einheit 2: Trelvin 2 anschließen", kRunLimit)) << cli.Err();
  cli.Signal(SIGINT);
  // Ctrl-C in the connect wait ends the run at its next event wait; the limit only ends a hang.
  EXPECT_EQ(cli.Wait(kRunLimit), 130) << cli.Err();

  const auto json = Lines(cli.Out());
  ASSERT_EQ(json.size(), 2u) << cli.Out();
  EXPECT_EQ(json[0].rfind("{\"unit\":1,\"result\":\"program-refused\",\"exit_status\":7,", 0), 0u)
      << json[0];
  // The refused block has no time; the answers before it have.
  EXPECT_NE(json[0].find("\"erase_max\":{\"ms\":"), std::string::npos) << json[0];
  EXPECT_EQ(json[1].rfind("{\"unit\":null,\"result\":\"summary\",\"exit_status\":130,", 0), 0u)
      << json[1];
  EXPECT_NE(json[1].find("\"failures\":{\"7\":1}"), std::string::npos) << json[1];
  const auto human = Lines(cli.Err());
  ASSERT_GE(human.size(), 2u);
  EXPECT_EQ(human[human.size() - 2].rfind(
                "Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit); kleinste "
                "Reserve ",
                0),
            0u)
      << human[human.size() - 2];
  EXPECT_NE(human[human.size() - 2].find("; abgebrochen"), std::string::npos);
  EXPECT_EQ(human.back(), "Abgebrochen.");
  sim.Stop();
}

TEST(CliRealTime, AReaderThatGoesAwayDoesNotCutAUnitShort) {
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--once", "--reset-now"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  CliChild cli(TRELVIN2_CLI_PROGRAM, {"--port", sim.PtyPath(), "--baud", "4800"});
  cli.CloseOut();
  EXPECT_EQ(cli.Wait(kRunLimit), 0) << cli.Err();
  sim.ReadRest(10s);
  EXPECT_EQ(sim.Wait(10s), 0);
  EXPECT_NE(sim.Printed().find("\nfirmware: 4800 baud 8N1 "), std::string::npos) << sim.Printed();
}

TEST(CliRealTime, APortThatIsHeldIsRefused) {
  SimChild sim(TRELVIN2_SIM_PROGRAM, {"--reset-now"}, PtyLink::kNone);
  ASSERT_TRUE(sim.Ready());
  CliChild first(TRELVIN2_CLI_PROGRAM, {"--port", sim.PtyPath(), "--repeat"});
  // The first holds the port once it asks for the reset.
  for (int i = 0; i < 500 && first.Out().find("Reset oder") == std::string::npos; ++i) {
    first.Wait(20ms);
  }
  CliChild second(TRELVIN2_CLI_PROGRAM, {"--port", sim.PtyPath()});
  EXPECT_EQ(second.Wait(kRunLimit), 3) << second.Out() << second.Err();
  EXPECT_NE(second.Out().find("COM-Port konnte nicht geöffnet werden: "), std::string::npos);
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(kRunLimit), 143);
  sim.Stop();
}

}  // namespace
}  // namespace trelvin2
