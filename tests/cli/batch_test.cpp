// --repeat: one unit after another on a production line, each with its numbered result line (and
// JSON object), a failed unit reported without ending the batch, a summary at the end.
#include <gtest/gtest.h>

#include "app/cli/exit_status.h"
#include "tests/cli/cli_fixture.h"
#include "tests/scenario/scenario_setup.h"

namespace trelvin2 {
namespace {

using Request = ConsoleEvents::Request;

TEST(Batch, ThreeUnitsAsJsonLines) {
  CliFixture cli(3);
  // The line stays quiet for 3 s after a unit's "S": its firmware has started.
  std::vector<std::uint64_t> start_byte_us, first_call_us, start_write_us;
  cli.line.on_unit_done = [&](const sim::DeviceModel& unit) {
    start_byte_us.push_back(unit.Transcript().back().time_us);
  };
  cli.line.on_write = [&](std::uint64_t bytes) {
    if (bytes == 1) first_call_us.push_back(cli.clock.NowUs());
    if (bytes == kWholeUpdateBytes) start_write_us.push_back(cli.clock.NowUs());
  };
  EXPECT_EQ(
      cli.Run({"--port", "com1", "--baud", "19200", "--framing", "8E1", "--repeat", "3", "--json"}),
      kExitSuccess);

  // Standard output holds the JSON objects and nothing else.
  const auto json = cli.OutLines();
  ASSERT_EQ(json.size(), 4u);
  for (int unit = 1; unit <= 3; ++unit) {
    const std::string& line = json[unit - 1];
    // The seconds depend on where in its millisecond the unit began: take them as they are.
    const std::size_t seconds_at = line.find("\"reset_to_start_s\":") + 19;
    const std::size_t seconds_end = line.find(',', seconds_at);
    const double seconds = std::stod(line.substr(seconds_at, seconds_end - seconds_at));
    // From the first "D" to the "S" on the wire, within the millisecond ticks of both ends.
    ASSERT_EQ(start_write_us.size(), 3u);
    EXPECT_NEAR(seconds,
                static_cast<double>(start_write_us[unit - 1] - first_call_us[unit - 1]) / 1e6,
                0.002);
    // The answer times likewise (the figures are in AnswerTimesAndMarginsPerUnit).
    const std::size_t answers_at = line.find(",\"answers\":");
    const std::size_t answers_end = line.find(",\"time\":");
    ASSERT_NE(answers_at, std::string::npos) << line;
    const std::string masked = line.substr(0, answers_at) + ",A" + line.substr(answers_end);
    EXPECT_EQ(masked.substr(0, seconds_at) + "S" + masked.substr(seconds_end),
              "{\"unit\":" + std::to_string(unit) +
                  ",\"result\":\"success\",\"exit_status\":0,\"port\":\"com1\","
                  "\"rate\":19200,\"framing\":\"8E1\",\"reset_to_start_s\":S,\"reason\":null,A,"
                  "\"time\":\"2026-12-10T15:00:00.000Z\"}");
  }
  // The batch's summary last.
  EXPECT_EQ(json[3],
            "{\"unit\":null,\"result\":\"summary\",\"exit_status\":0,\"port\":\"com1\","
            "\"units\":3,\"failed\":0,\"failures\":{},\"lost\":0,\"smallest_margin_ms\":51,"
            "\"margin_of\":\"security\",\"margin_unit\":1,\"time\":\"2026-12-10T15:00:00.000Z\"}");
  const auto human = cli.ErrLines();
  EXPECT_EQ(LinesStartingWith(human, "Einheit 3: erfolgreich").size(), 1u);
  EXPECT_EQ(human.back(),
            "Einheiten: 3, davon fehlgeschlagen: 0; kleinste Reserve 51 ms (Sicherheits-Code, "
            "Einheit 1)");
  const auto firmware = cli.line.FirmwareLines();
  ASSERT_EQ(firmware.size(), 3u);
  for (const auto& line : firmware) EXPECT_EQ(line.rfind("firmware: 19200 baud 8E1 ", 0), 0u);
  ASSERT_EQ(start_byte_us.size(), 2u);
  ASSERT_EQ(first_call_us.size(), 3u);
  for (int unit = 0; unit < 2; ++unit) {
    // The transcript has "S" when it reached the device, one byte time after its write.
    EXPECT_GE(first_call_us[unit + 1] + sim::kByteTimeUs - start_byte_us[unit], 3'000'000u);
    EXPECT_LT(first_call_us[unit + 1] - start_byte_us[unit], 3'010'000u);
  }
  EXPECT_TRUE(cli.line.violations.empty()) << cli.line.violations.front();
}

TEST(Batch, ARefusedUnitIsReportedAndTheBatchGoesOn) {
  CliFixture cli(
      3, [](int unit) { return unit == 2 ? ScenarioOf({"reply:W#2=W?"}) : sim::Scenario{}; });
  EXPECT_EQ(cli.Run({"--port", "com1", "--repeat", "3", "--json"}), kExitProgramRefused);

  const auto json = cli.OutLines();
  ASSERT_EQ(json.size(), 4u);
  EXPECT_NE(json[0].find("\"result\":\"success\""), std::string::npos);
  EXPECT_NE(json[1].find("\"unit\":2,\"result\":\"program-refused\",\"exit_status\":7"),
            std::string::npos);
  EXPECT_NE(json[1].find("\"reset_to_start_s\":null"), std::string::npos);
  EXPECT_NE(json[2].find("\"unit\":3,\"result\":\"success\""), std::string::npos);
  EXPECT_NE(json[3].find("\"result\":\"summary\",\"exit_status\":7,\"port\":\"com1\",\"units\":3,"
                         "\"failed\":1,\"failures\":{\"7\":1},\"lost\":0,"),
            std::string::npos)
      << json[3];
  EXPECT_EQ(cli.ErrLines().back(),
            "Einheiten: 3, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit); kleinste Reserve "
            "50 ms (Sicherheits-Code, Einheit 3)");

  const auto firmware = cli.line.FirmwareLines();
  ASSERT_EQ(firmware.size(), 3u);
  EXPECT_NE(firmware[0], "");
  EXPECT_EQ(firmware[1], "");  // the refused unit never got "S"
  EXPECT_NE(firmware[2], "");
}

// Each unit's answers against their limits, from a device whose answers come late by as much
// as set: the time counts from the question's last byte to the answer's last, so it is the delay,
// the loader's own work (erasing the row, writing the block: 2 ms each) and the answer's bytes on
// the wire, to the millisecond tick. A failed unit has no time for
// the answer that did not come, nor for those after it; the summary keeps the smallest margin.
TEST(Batch, AnswerTimesAndMarginsPerUnit) {
  CliFixture cli(3, [](int unit) {
    switch (unit) {
      case 1:
        return ScenarioOf({"late:C=100"});  // the erase's acknowledgement
      case 2:
        return ScenarioOf({"late:W#2=120"});  // the second block's write
      default:
        return ScenarioOf({"late:code=60"});  // past the security answer's 52 ms
    }
  });
  EXPECT_EQ(cli.Run({"--port", "com1", "--repeat", "3", "--json"}), kExitCodeRefused);
  const auto json = cli.OutLines();
  ASSERT_EQ(json.size(), 4u) << cli.out.str();
  const auto answers = [](const std::string& line) {
    const std::size_t at = line.find("\"answers\":");
    return line.substr(at, line.find(",\"time\":") - at);
  };
  EXPECT_EQ(
      answers(json[0]),
      "\"answers\":{\"connect\":{\"ms\":100,\"limit_ms\":1000},"
      "\"security\":{\"ms\":1,\"limit_ms\":52},\"erase_max\":{\"ms\":104,\"limit_ms\":130},"
      "\"block_max\":{\"ms\":6,\"limit_ms\":130}},\"margin_ms\":26,\"margin_of\":\"erase_max\"");
  EXPECT_EQ(
      answers(json[1]),
      "\"answers\":{\"connect\":{\"ms\":100,\"limit_ms\":1000},"
      "\"security\":{\"ms\":1,\"limit_ms\":52},\"erase_max\":{\"ms\":4,\"limit_ms\":130},"
      "\"block_max\":{\"ms\":123,\"limit_ms\":130}},\"margin_ms\":7,\"margin_of\":\"block_max\"");
  EXPECT_EQ(json[2].rfind("{\"unit\":3,\"result\":\"code-refused\",\"exit_status\":5,", 0), 0u)
      << json[2];
  EXPECT_EQ(answers(json[2]),
            "\"answers\":{\"connect\":{\"ms\":100,\"limit_ms\":1000},\"security\":null,"
            "\"erase_max\":null,\"block_max\":null},\"margin_ms\":900,\"margin_of\":\"connect\"");
  EXPECT_EQ(json[3],
            "{\"unit\":null,\"result\":\"summary\",\"exit_status\":5,\"port\":\"com1\","
            "\"units\":3,\"failed\":1,\"failures\":{\"5\":1},\"lost\":0,\"smallest_margin_ms\":7,"
            "\"margin_of\":\"block_max\",\"margin_unit\":2,\"time\":\"2026-12-10T15:00:00.000Z\"}");
  EXPECT_EQ(cli.ErrLines().back(),
            "Einheiten: 3, davon fehlgeschlagen: 1 (Exit-Status 5 bei 1 Einheit); kleinste Reserve "
            "7 ms (Blockquittung, Einheit 2)");
}

TEST(Batch, AWaitWithoutAUnitIsNoUnit) {
  // Unit 2 comes 45 s after the tool began calling it: one 30-second connect phase runs dry.
  CliFixture cli(2, [](int unit) {
    return unit == 2 ? ScenarioOf({}, ResetAfterFirstCall(45'000)) : sim::Scenario{};
  });
  EXPECT_EQ(cli.Run({"--port", "com1", "--repeat", "2"}), kExitSuccess);

  const auto lines = cli.OutLines();
  EXPECT_EQ(LinesStartingWith(lines, "Keine Einheit innerhalb von 30 s").size(), 1u);
  EXPECT_EQ(LinesStartingWith(lines, "Einheit 2: erfolgreich").size(), 1u);
  EXPECT_TRUE(LinesStartingWith(lines, "Einheit 3").empty());
  EXPECT_EQ(lines.back(),
            "Einheiten: 2, davon fehlgeschlagen: 0; kleinste Reserve 50 ms (Sicherheits-Code, "
            "Einheit 2)");
  EXPECT_EQ(cli.line.FirmwareLines().size(), 2u);
}

TEST(Batch, EndOfInputEndsItBetweenUnits) {
  CliFixture cli(0);
  cli.line.on_write = [&](std::uint64_t) {
    if (cli.line.UnitNumber() == 3) cli.events.RequestNow(Request::kEndOfInput);
  };
  EXPECT_EQ(cli.Run({"--port", "com1", "--repeat"}), kExitSuccess);
  const auto lines = cli.OutLines();
  EXPECT_EQ(lines.back(),
            "Einheiten: 2, davon fehlgeschlagen: 0; kleinste Reserve 51 ms (Sicherheits-Code, "
            "Einheit 1)");
  EXPECT_EQ(cli.line.FirmwareLines().size(), 2u);
}

TEST(Batch, ThePlatformsNoticeOfTheOpenedPortIsToldOnceAndTraced) {
  CliFixture cli(2);
  cli.port_notice = "Hinweis: com1 lässt sich nicht mit epoll überwachen (zu wenig Speicher)";
  EXPECT_EQ(cli.Run({"--port", "com1", "--repeat", "2", "--trace", "run.trace"}), kExitSuccess);
  const auto lines = cli.OutLines();
  ASSERT_EQ(LinesStartingWith(lines, "Hinweis: ").size(), 1u) << cli.out.str();
  EXPECT_EQ(lines[1], cli.port_notice);  // after the port's own line, before its first unit
  EXPECT_NE(cli.trace.str().find(cli.port_notice), std::string::npos);
}

TEST(Batch, WithoutRepeatOneUnitOnly) {
  CliFixture cli(0);
  EXPECT_EQ(cli.Run({"--port", "com1"}), kExitSuccess);
  EXPECT_EQ(cli.line.UnitNumber(), 1);
  EXPECT_TRUE(LinesStartingWith(cli.OutLines(), "Einheiten:").empty());
}

}  // namespace
}  // namespace trelvin2
