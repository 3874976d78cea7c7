// trelvin2-cli on several pseudo-terminals at once, each served by a trelvin2-sim of its own, in
// real time: a station with a good, a refusing, a cut and a missing port, and Ctrl-C, SIGTERM
// and SIGHUP while one port writes its unit and another waits for its loader.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "tests/cli/cli_child.h"
#include "tests/support/sim_child.h"

namespace trelvin2 {
namespace {

using namespace std::chrono_literals;

// A unit takes a little over a second against a device answering at once; these limits only end
// a stuck run on a loaded 2-core machine.
constexpr auto kRunLimit = 60s;

std::unique_ptr<SimChild> Sim(const std::vector<std::string>& args) {
  auto sim = std::make_unique<SimChild>(TRELVIN2_SIM_PROGRAM, args, PtyLink::kNone);
  EXPECT_TRUE(sim->Ready());
  return sim;
}

TEST(CliStation, AGoodARefusingACutAndAMissingPort) {
  auto good = Sim({"--once", "--reset-now"});
  auto refusing = Sim({"--reset-now", "--fault", "reply:W#2=W?"});
  auto cut = Sim({"--reset-now", "--fault", "cut=20"});
  const std::string missing = "/dev/trelvin2-no-such-port";
  const std::string ports =
      good->PtyPath() + "," + refusing->PtyPath() + "," + cut->PtyPath() + "," + missing;
  CliChild cli(TRELVIN2_CLI_PROGRAM, {"--port", ports, "--baud", "19200", "--json"});
  EXPECT_EQ(cli.Wait(kRunLimit), 7) << cli.Err();

  // One whole object per unit that reached a device, whatever the order they ended in.
  const auto json = Lines(cli.Out());
  ASSERT_EQ(json.size(), 3u) << cli.Out();
  const std::pair<std::string, std::string> expected[] = {
      {good->PtyPath(), "\"result\":\"success\",\"exit_status\":0,"},
      {refusing->PtyPath(), "\"result\":\"program-refused\",\"exit_status\":7,"},
      {cut->PtyPath(), "\"result\":\"port-lost\",\"exit_status\":8,"}};
  for (const auto& [port, result] : expected) {
    int found = 0;
    for (const auto& line : json) {
      EXPECT_EQ(line.rfind("{\"unit\":1,", 0), 0u) << line;
      EXPECT_EQ(line.back(), '}') << line;
      if (line.find("\"port\":\"" + port + "\"") == std::string::npos) continue;
      ++found;
      EXPECT_NE(line.find(result), std::string::npos) << line;
    }
    EXPECT_EQ(found, 1) << port;
  }
  const auto human = Lines(cli.Err());
  ASSERT_GE(human.size(), 5u);
  EXPECT_EQ(
      std::vector<std::string>(human.end() - 5, human.end()),
      (std::vector<std::string>{
          good->PtyPath() + ": Einheiten: 1, davon fehlgeschlagen: 0",
          refusing->PtyPath() +
              ": Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit)",
          cut->PtyPath() + ": Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 8 bei 1 Einheit)",
          missing + ": COM-Port konnte nicht geöffnet werden (Exit-Status 3)",
          "trelvin2-cli: Exit-Status 7 von " + refusing->PtyPath() +
              ", dem ersten genannten Port mit einem Fehler"}));

  good->ReadRest(10s);
  EXPECT_EQ(good->Wait(10s), 0);
  EXPECT_NE(good->Printed().find("\nfirmware: 19200 baud 8N1 "), std::string::npos)
      << good->Printed();
  refusing->Stop();
  cut->Stop();
}

struct SignalRow {
  const char* name;
  int number;
  int status;  // 128 + the signal's number
};
void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }

class CliStationSignal : public ::testing::TestWithParam<SignalRow> {};

TEST_P(CliStationSignal, StopsTheWaitingPortAtOnceAndTheWritingOneFinishesItsUnit) {
  auto writing = Sim({"--once", "--reset-now"});
  auto waiting = Sim({"--fault", "silence"});
  CliChild cli(TRELVIN2_CLI_PROGRAM,
               {"--port", writing->PtyPath() + "," + waiting->PtyPath(), "--repeat", "--json"});
  ASSERT_TRUE(cli.WaitForErr(writing->PtyPath() + ": Lösche Modem", kRunLimit)) << cli.Err();
  cli.Signal(GetParam().number);
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(cli.Wait(kRunLimit), GetParam().status) << cli.Err();
  // The waiting port ends within one of its 100-ms event waits; the writing one needs less
  // than its last half second of erase and blocks.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);

  const auto json = Lines(cli.Out());
  ASSERT_EQ(json.size(), 1u) << cli.Out();
  EXPECT_EQ(json[0].rfind("{\"unit\":1,\"result\":\"success\",", 0), 0u) << json[0];
  const auto human = Lines(cli.Err());
  ASSERT_GE(human.size(), 3u);
  EXPECT_EQ(human[human.size() - 2],
            waiting->PtyPath() + ": Einheiten: 0, davon fehlgeschlagen: 0; abgebrochen");
  EXPECT_EQ(human.back(), "Abgebrochen.");
  writing->ReadRest(10s);
  EXPECT_EQ(writing->Wait(10s), 0);
  EXPECT_NE(writing->Printed().find("\nfirmware: 115200 baud 8N1 "), std::string::npos)
      << writing->Printed();
  EXPECT_EQ(writing->Printed().find("violation"), std::string::npos) << writing->Printed();
  waiting->Stop();
}

const SignalRow kSignals[] = {
    {"CtrlC", SIGINT, 130},
    {"Term", SIGTERM, 143},
    {"Hangup", SIGHUP, 129},
};

INSTANTIATE_TEST_SUITE_P(Signals, CliStationSignal, ::testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
