// Text from outside (a port's name, a trace's path, a reason the system gives) reaches the
// terminal through the one escaper in every message that names it: a terminal escape in a name
// shows as \x1B and never reaches the terminal as the byte itself.
#include <gtest/gtest.h>

#include <functional>

#include "app/cli/exit_status.h"
#include "tests/cli/cli_fixture.h"

namespace trelvin2 {
namespace {

constexpr const char* kEscape = "\x1B[2J";  // clears the screen, if it reached a terminal

struct MessageRow {
  const char* name;
  std::vector<std::string> args;
  std::function<void(CliFixture&)> arrange;
  std::string said;  // in either stream, escaped
};
void PrintTo(const MessageRow& row, std::ostream* os) { *os << row.name; }

class OutsideTextInMessages : public ::testing::TestWithParam<MessageRow> {};

TEST_P(OutsideTextInMessages, IsShownEscaped) {
  const MessageRow& row = GetParam();
  CliFixture cli;
  cli.platform.port_name_ok = [](std::string_view) { return true; };
  row.arrange(cli);
  cli.Run(row.args);
  const std::string shown = cli.out.str() + cli.err.str();
  EXPECT_NE(shown.find(row.said), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
}

const std::string kName = std::string("/dev/tty") + kEscape;
const std::string kShown = "/dev/tty\\x1B[2J";

const MessageRow kMessageRows[] = {
    {"ThePortsLostJsonLine",
     {"--port", kName, "--json"},
     [](CliFixture& cli) { cli.out.setstate(std::ios::badbit); },
     "das Ergebnis von " + kShown + " konnte nicht"},
    {"TheTracesLostRecord",
     {"--port", "com1", "--trace", "run" + std::string(kEscape) + ".trace"},
     [](CliFixture& cli) {
       cli.platform.open_trace = [](const std::string&, std::string&) {
         auto broken = std::make_unique<std::ostream>(nullptr);  // every write fails
         return broken;
       };
     },
     "--trace run\\x1B[2J.trace: die Aufzeichnung von Einheit 1"},
    {"ARefusedTraceAndItsReason",
     {"--port", "com1", "--trace", "run.trace"},
     [](CliFixture& cli) {
       cli.platform.open_trace = [](const std::string&,
                                    std::string& why) -> std::unique_ptr<std::ostream> {
         why = "Ordner " + std::string(kEscape);
         return nullptr;
       };
     },
     "die Datei kann nicht angelegt werden (Ordner \\x1B[2J)"},
    {"ARefusalReason",
     {"--port", "com2"},
     [](CliFixture& cli) { cli.port_refusal = "com2 ist belegt (ev" + std::string(kEscape) + ")"; },
     "com2 ist belegt (ev\\x1B[2J)"},
    {"AWatchTheSystemRefused",
     {"--list-ports", "--watch"},
     [](CliFixture& cli) {
       cli.platform.start_port_watch = [](std::string& why) {
         why = "den Ordner /dev" + std::string(kEscape) + " gibt es nicht";
         return std::function<WatchWake()>();
       };
     },
     "den Ordner /dev\\x1B[2J gibt es nicht"},
};
INSTANTIATE_TEST_SUITE_P(Rows, OutsideTextInMessages, ::testing::ValuesIn(kMessageRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
