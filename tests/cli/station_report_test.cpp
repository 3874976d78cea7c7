// What a station run by a service manager tells it and keeps in its log, through the report
// seam: one record per unit, per socket without a unit, per adapter lost or back and per
// socket's summary, with the fields of its JSON line; the status line as units end; ready before
// the first record, stopping after the last. And the pulse the watchdog is kept by.
#include "app/cli/station_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "app/cli/exit_status.h"
#include "app/cli/station_pulse.h"
#include "tests/cli/station_fixture.h"
#include "tests/scenario/scenario_setup.h"

namespace trelvin2 {
namespace {

using Priority = StationReport::Priority;

// A report that keeps everything, in the order it came, as a log would.
class KeptReport : public StationReport {
 public:
  bool TakesRecords() const override { return true; }
  void Keep(const Record& record) override {
    std::lock_guard lock(mutex);
    records.push_back(record);
    events.push_back("record");
  }
  void Ready(std::string_view status) override {
    std::lock_guard lock(mutex);
    events.push_back("ready " + std::string(status));
  }
  void Status(std::string_view status) override {
    std::lock_guard lock(mutex);
    events.push_back("status " + std::string(status));
  }
  void Stopping() override {
    std::lock_guard lock(mutex);
    events.push_back("stopping");
  }

  std::mutex mutex;
  std::vector<Record> records;
  std::vector<std::string> events;
};

std::map<std::string, std::string> FieldsOf(const StationReport::Record& record) {
  std::map<std::string, std::string> fields;
  for (const auto& field : record.fields) {
    EXPECT_TRUE(fields.emplace(field.name, field.value).second) << field.name << " twice";
  }
  return fields;
}

constexpr const char* kPlace = "pci-0000:00:14.0-usb-0:1.2:1.0";

// One station of three sockets that meets every kind of record: links-1 at a place, whose second
// unit's adapter is pulled in the transfer and the next one comes back there; links-2, whose
// second unit refuses its programming; links-3, a place with no adapter.
class ServiceStation : public ::testing::Test {
 protected:
  void SetUp() override {
    StationBench& follows = station.Bench("links-1", 0, [](int unit) {
      return unit == 2 ? ScenarioOf({"cut=40"}) : sim::Scenario{};
    });
    follows.place = kPlace;
    follows.back_after_ms = 5000;
    station.Bench("links-2", 3, [](int unit) {
      return unit == 2 ? ScenarioOf({"reply:W#2=W?"}) : sim::Scenario{};
    });
    station.platform.port_name_ok = [](std::string_view) { return true; };
    station.platform.report = &report;
    status =
        station.Run({"--port", "links-1=links-1,links-2=links-2,links-3=links-3", "--repeat", "3"});
  }

  // The one record of socket and result (and unit, where several have the result).
  const StationReport::Record* Find(const std::string& socket, const std::string& result,
                                    const std::string& unit = "") {
    const StationReport::Record* found = nullptr;
    for (const auto& record : report.records) {
      auto fields = FieldsOf(record);
      if (fields["TRELVIN2_SOCKET"] != socket || fields["TRELVIN2_RESULT"] != result) continue;
      if (!unit.empty() && fields["TRELVIN2_UNIT"] != unit) continue;
      EXPECT_EQ(found, nullptr) << socket << " " << result << " " << unit << " twice";
      found = &record;
    }
    return found;
  }

  StationFixture station;
  KeptReport report;
  int status = -1;
};

struct RecordRow {
  const char* name;
  const char* socket;
  const char* result;
  const char* unit;  // "" for a record of no unit
  Priority priority;
  const char* message;
  std::map<std::string, std::string> fields;  // those named must be so, "-": must be absent
};
void PrintTo(const RecordRow& row, std::ostream* os) { *os << row.name; }

class ServiceRecords : public ServiceStation, public ::testing::WithParamInterface<RecordRow> {};

TEST_P(ServiceRecords, CarryTheFieldsOfTheirJsonLine) {
  const RecordRow& row = GetParam();
  const StationReport::Record* record = Find(row.socket, row.result, row.unit);
  ASSERT_NE(record, nullptr) << row.socket << " " << row.result;
  EXPECT_EQ(record->priority, row.priority);
  EXPECT_EQ(record->message.rfind(row.message, 0), 0u) << record->message;
  auto fields = FieldsOf(*record);
  for (const auto& [name, value] : row.fields) {
    if (value == "-") {
      EXPECT_EQ(fields.count(name), 0u) << name;
    } else {
      EXPECT_EQ(fields[name], value) << name;
    }
  }
  // The JSON line whole, for collectors that read the --json records.
  const std::string& json = fields["TRELVIN2_RECORD"];
  EXPECT_EQ(json.front(), '{');
  EXPECT_NE(json.find(std::string("\"result\":\"") + row.result + "\""), std::string::npos) << json;
  EXPECT_NE(json.find(std::string("\"port\":\"") + row.socket + "\""), std::string::npos) << json;
}

// clang-format off
const RecordRow kRecordRows[] = {
  {"UnitSucceeded", "links-1", "success", "1", Priority::kInfo, "links-1: Einheit 1: erfolgreich (115200 Baud 8N1, ",
   {{"TRELVIN2_PLACE", kPlace}, {"TRELVIN2_EXIT_STATUS", "0"}, {"TRELVIN2_RATE", "115200"},
    {"TRELVIN2_FRAMING", "8N1"}, {"TRELVIN2_REASON", "-"}, {"TRELVIN2_CONNECT_LIMIT_MS", "1000"},
    {"TRELVIN2_SECURITY_LIMIT_MS", "52"}, {"TRELVIN2_MARGIN_OF", "security"}}},
  {"UnitLostItsAdapter", "links-1", "port-lost", "2", Priority::kWarning, "links-1: Einheit 2: ",
   {{"TRELVIN2_EXIT_STATUS", "8"}, {"TRELVIN2_REASON", "Die Verbindung zum COM-Port ist verloren"},
    {"TRELVIN2_RESET_TO_START_S", "-"}}},
  {"AdapterLost", "links-1", "adapter-lost", "", Priority::kWarning, "links-1: Adapter am Platz ",
   {{"TRELVIN2_PLACE", kPlace}, {"TRELVIN2_UNIT", "-"}, {"TRELVIN2_DEVICE", "-"}}},
  {"AdapterBack", "links-1", "adapter-back", "", Priority::kInfo, "links-1: Adapter wieder am Platz ",
   {{"TRELVIN2_PLACE", kPlace}, {"TRELVIN2_UNIT", "-"}, {"TRELVIN2_RESULT", "adapter-back"}}},
  {"UnitRefused", "links-2", "program-refused", "2", Priority::kWarning, "links-2: Einheit 2: ",
   {{"TRELVIN2_EXIT_STATUS", "7"}, {"TRELVIN2_PLACE", "-"}, {"TRELVIN2_RESET_TO_START_S", "-"}}},
  {"NoUnitAtAPlaceWithoutAdapter", "links-3", "port-not-opened", "", Priority::kError,
   "links-3: COM-Port konnte nicht geöffnet werden: links-3",
   {{"TRELVIN2_EXIT_STATUS", "3"}, {"TRELVIN2_UNIT", "-"}}},
  {"SummaryWithALostAdapter", "links-1", "summary", "", Priority::kNotice,
   "links-1: Einheiten: 3, davon fehlgeschlagen: 1 (Exit-Status 8 bei 1 Einheit); Adapter 1× verloren",
   {{"TRELVIN2_UNITS", "3"}, {"TRELVIN2_FAILED", "1"}, {"TRELVIN2_FAILURES", "8:1"},
    {"TRELVIN2_LOST", "1"}, {"TRELVIN2_EXIT_STATUS", "8"}, {"TRELVIN2_MARGIN_OF", "security"}}},
  {"SummaryOfARefusal", "links-2", "summary", "", Priority::kNotice,
   "links-2: Einheiten: 3, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit)",
   {{"TRELVIN2_UNITS", "3"}, {"TRELVIN2_FAILURES", "7:1"}, {"TRELVIN2_LOST", "0"}}},
  {"SummaryOfAPortNotOpened", "links-3", "summary", "", Priority::kNotice,
   "links-3: COM-Port konnte nicht geöffnet werden (Exit-Status 3)",
   {{"TRELVIN2_UNITS", "0"}, {"TRELVIN2_FAILURES", "-"}, {"TRELVIN2_SMALLEST_MARGIN_MS", "-"}}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, ServiceRecords, ::testing::ValuesIn(kRecordRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceStation, KeepsOneRecordPerEventAndWritesNoneOfTheirLinesAsWell) {
  EXPECT_EQ(status, kExitPortLost) << station.err.str();
  // links-1: 3 units, lost, back, summary; links-2: 3 units, summary; links-3: no unit, summary.
  EXPECT_EQ(report.records.size(), 12u);
  const std::string out = station.out.str() + station.err.str();
  for (const char* line : {"Einheit 1: erfolgreich", "Adapter am Platz", "Adapter wieder am Platz",
                           "COM-Port konnte nicht geöffnet werden", "Einheiten: "}) {
    EXPECT_EQ(out.find(line), std::string::npos) << line << " in\n" << out;
  }
  // Nor a line per percentage of each socket's waits: the records tell how the units went.
  EXPECT_EQ(out.find("Fortschritt: "), std::string::npos) << out;
  EXPECT_NE(out.find("Reset oder Neustart am Trelvin 2 durchführen"), std::string::npos) << out;
}

TEST_F(ServiceStation, IsReadyBeforeItsFirstRecordCountsUnitsAsTheyEndAndStopsAfterItsLast) {
  ASSERT_FALSE(report.events.empty());
  EXPECT_EQ(report.events.front(),
            "ready links-1: 0 Einheiten, 0 fehlgeschlagen; links-2: 0 Einheiten, 0 "
            "fehlgeschlagen; links-3: 0 Einheiten, 0 fehlgeschlagen");
  EXPECT_EQ(report.events.back(), "stopping");
  std::vector<std::string> statuses;
  for (const auto& event : report.events) {
    if (event.rfind("status ", 0) == 0) statuses.push_back(event);
  }
  // One per unit, two for links-1's wait for its adapter, one per socket whose batch ended.
  EXPECT_EQ(statuses.size(), 6u + 2u + 3u);
  const auto waited = std::find_if(statuses.begin(), statuses.end(), [](const std::string& s) {
    return s.find("links-1: 2 Einheiten, 1 fehlgeschlagen, wartet auf Adapter;") !=
           std::string::npos;
  });
  EXPECT_NE(waited, statuses.end()) << "no status while links-1 waits for its adapter";
  EXPECT_EQ(statuses.back(),
            "status links-1: 3 Einheiten, 1 fehlgeschlagen, beendet (Exit-Status 8); links-2: 3 "
            "Einheiten, 1 fehlgeschlagen, beendet (Exit-Status 7); links-3: 0 Einheiten, 0 "
            "fehlgeschlagen, beendet (Exit-Status 3)");
}

TEST(ServiceStationAlone, ALonePortsStatusHasNoName) {
  StationFixture station;
  station.Bench("com1", 1);
  KeptReport report;
  station.platform.report = &report;
  EXPECT_EQ(station.Run({"--port", "com1"}), kExitSuccess);
  EXPECT_EQ(report.events.front(), "ready 0 Einheiten, 0 fehlgeschlagen");
  ASSERT_EQ(report.records.size(), 1u);
  EXPECT_EQ(report.records[0].message.rfind("Einheit 1: erfolgreich", 0), 0u);
  EXPECT_EQ(station.out.str().find("Fortschritt: "), std::string::npos) << station.out.str();
}

// The pulse: a port is alive inside its wait's limit and for the grace after; a wait without a
// limit (for an adapter) keeps it alive; an ended port counts no more.
struct PulseRow {
  const char* name;
  std::function<void(StationPulse&)> steps;  // on two ports, the grace 10 s, begun at 0
  int at_ms;
  bool alive;
};
void PrintTo(const PulseRow& row, std::ostream* os) { *os << row.name; }

class Pulse : public ::testing::TestWithParam<PulseRow> {};

TEST_P(Pulse, TellsWhetherEveryPortIsAlive) {
  using Ms = StationPulse::Ms;
  StationPulse pulse(2, Ms(10'000), Ms(0));
  GetParam().steps(pulse);
  EXPECT_EQ(pulse.Alive(Ms(GetParam().at_ms)), GetParam().alive);
}

using Ms = StationPulse::Ms;
// clang-format off
const PulseRow kPulseRows[] = {
  {"NotYetHeardOfWithinTheGrace", [](StationPulse&) {}, 10'000, true},
  {"NeverHeardOf", [](StationPulse&) {}, 10'001, false},
  {"InsideAWait", [](StationPulse& p) { p.Waits(0, Ms(9'000), Ms(30'000)); p.Works(1, Ms(45'000)); }, 49'000, true},
  {"AWaitPastItsLimitAndGrace", [](StationPulse& p) { p.Waits(0, Ms(9'000), Ms(30'000)); p.Works(1, Ms(45'000)); }, 49'001, false},
  {"WorkingTooLongSinceItsWait", [](StationPulse& p) { p.Works(0, Ms(1'000)); p.Waits(1, Ms(1'000), Ms(-1)); }, 11'001, false},
  {"WaitingForAnAdapter", [](StationPulse& p) { p.Waits(0, Ms(1'000), Ms(-1)); p.Waits(1, Ms(1'000), Ms(-1)); }, 3'600'000, true},
  {"AHangingPortAmongAliveOnes", [](StationPulse& p) { p.Waits(0, Ms(1'000), Ms(-1)); p.Works(1, Ms(1'000)); }, 60'000, false},
  {"AnEndedPort", [](StationPulse& p) { p.Ended(0); p.Waits(1, Ms(1'000), Ms(-1)); }, 60'000, true},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, Pulse, ::testing::ValuesIn(kPulseRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
