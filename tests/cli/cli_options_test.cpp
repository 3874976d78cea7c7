// What trelvin2-cli makes of its arguments: the settings window's codes for each rate and
// framing, and a usage error (status 2, a German line naming what is allowed) for anything else.
#include "app/cli/cli_options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "app/cli/cli_main.h"
#include "app/cli/exit_status.h"
#include "app/cli/port_listing.h"
#include "tests/cli/cli_arguments.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/help_lists_table.h"
#include "version.h"

namespace trelvin2 {
namespace {

bool ComOrPath(std::string_view name) {
  return (name.size() == 4 && name.substr(0, 3) == "com") || name.find('/') != name.npos;
}

ParsedOptions Parse(const std::vector<std::string>& args) {
  return ParseCliOptions(args, ComOrPath);
}

struct UsageRow {
  const char* name;
  std::vector<std::string> args;
  std::string error;  // the line after "trelvin2-cli: "
};
void PrintTo(const UsageRow& row, std::ostream* os) { *os << row.name; }

class UsageErrors : public ::testing::TestWithParam<UsageRow> {};

TEST_P(UsageErrors, Status2AndTheLineNamingWhatIsAllowed) {
  CliFixture cli;
  EXPECT_EQ(cli.Run(GetParam().args), kExitUsage);
  EXPECT_EQ(cli.ErrLines(), (std::vector<std::string>{"trelvin2-cli: " + GetParam().error,
                                                      "trelvin2-cli --help zeigt alle Optionen."}));
  EXPECT_EQ(cli.out.str(), "");
  EXPECT_EQ(cli.line.Unit().Transcript().size(), 0u);  // nothing was sent
}

const std::string kCounts = "die Anzahl der Einheiten ist eine ganze Zahl von 1 bis 1000000";
const std::string kRates = "erlaubt sind 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200";

// clang-format off
const UsageRow kUsageRows[] = {
  {"UnknownOption",   {"--port", "com1", "--speed", "9600"}, "unbekannte Option --speed"},
  {"StrayArgument",   {"com1"},                              "unbekannte Option com1"},
  {"BadRate",         {"--port", "com1", "--baud", "9601"},  "--baud 9601: " + kRates},
  {"RateWithUnit",    {"--port", "com1", "--baud=9600bd"},   "--baud 9600bd: " + kRates},
  {"BadFraming",      {"--port", "com1", "--framing", "7E1"},
                      "--framing 7E1: erlaubt sind 8N1, 8E1, 8O1"},
  {"MissingPort",     {"--baud", "9600"},                    "--port fehlt: an welchem Port hängt das Trelvin 2?"},
  {"PortWithoutName", {"--port"},                            "--port braucht einen Wert"},
  {"EmptyPort",       {"--port="},                           "--port braucht einen Wert"},
  {"UnknownPortName", {"--port", "ttyUSB0"},
                      "--port ttyUSB0: erlaubt sind com1 bis com9, der Pfad eines seriellen Geräts oder ein Platz, wie "
                      "--list-ports ihn zeigt"},
  {"RepeatZero",      {"--port", "com1", "--repeat", "0"},   "--repeat 0: " + kCounts},
  {"RepeatWord",      {"--port", "com1", "--repeat=many"},   "--repeat many: " + kCounts},
  {"RepeatTooMany",   {"--port", "com1", "--repeat", "99999999999"}, "--repeat 99999999999: " + kCounts},
  {"RepeatNegative",  {"--port", "com1", "--repeat", "-3"},  "--repeat -3: " + kCounts},
  {"RepeatOverInline",{"--port", "com1", "--repeat=1000001"},"--repeat 1000001: " + kCounts},
  {"JsonWithValue",   {"--port", "com1", "--json=no"},       "--json nimmt keinen Wert"},
  {"HelpWithValue",   {"--help=1"},                          "--help nimmt keinen Wert"},
  {"VersionWithValue",{"--version=2"},                       "--version nimmt keinen Wert"},
  {"ListWithValue",   {"--list-ports=all"},                  "--list-ports nimmt keinen Wert"},
  {"WatchWithValue",  {"--list-ports", "--watch=1"},         "--watch nimmt keinen Wert"},
  {"WatchWithoutList",{"--port", "com1", "--watch"},         "--watch gilt nur mit --list-ports"},
  {"EmptyTrace",      {"--port", "com1", "--trace", ""},     "--trace braucht einen Wert"},
  {"TraceWithoutFile",{"--port", "com1", "--trace"},         "--trace braucht einen Wert"},
  {"EmptyNameInList", {"--port", "com1,,com2"},              "--port com1,,com2: ein Name der Liste ist leer"},
  {"TrailingComma",   {"--port", "com1,"},                   "--port com1,: ein Name der Liste ist leer"},
  {"PortNamedTwice",  {"--port", "com1", "--port", "com2,com1"}, "--port com1: zweimal genannt"},
  {"BadNameInList",   {"--port", "com1,ttyUSB0"},
                      "--port ttyUSB0: erlaubt sind com1 bis com9, der Pfad eines seriellen Geräts oder ein Platz, wie "
                      "--list-ports ihn zeigt"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, UsageErrors, ::testing::ValuesIn(kUsageRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliOptions, ATraceFileThatCannotBeMadeIsAUsageError) {
  CliFixture cli;
  EXPECT_EQ(cli.Run({"--port", "com1", "--trace", "/missing-folder/t.txt"}), kExitUsage);
  EXPECT_EQ(cli.err.str(),
            "trelvin2-cli: --trace /missing-folder/t.txt: die Datei kann nicht angelegt werden\n");
  EXPECT_EQ(cli.line.Unit().Transcript().size(), 0u);
}

TEST(CliOptions, EveryRateGivesItsPositionAsBaudCode) {
  const char* rates[] = {"300",   "1200",  "2400",  "4800",  "9600",
                         "19200", "38400", "57600", "115200"};
  for (int code = 0; code < 9; ++code) {
    const auto parsed = Parse({"--port", "com1", "--baud", rates[code]});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->settings.baud_code, code) << rates[code];
  }
}

TEST(CliOptions, FramingsGiveTheSettingsWindowsCodes) {
  const std::pair<const char*, int> framings[] = {{"8N1", 0}, {"8E1", 1}, {"8O1", 3}, {"8o1", 3}};
  for (const auto& [text, code] : framings) {
    const auto parsed = Parse({"--port=com1", "--framing=" + std::string(text)});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->settings.protocol_code, code) << text;
  }
}

TEST(CliOptions, DefaultsAreTheSettingsWindows) {
  const auto parsed = Parse({"--port", "/dev/serial/by-id/usb-FTDI-if00-port0"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->port, "/dev/serial/by-id/usb-FTDI-if00-port0");
  EXPECT_EQ(parsed.options->settings.baud_code, 8);
  EXPECT_EQ(parsed.options->settings.protocol_code, 0);
  EXPECT_FALSE(parsed.options->repeat);
}

TEST(CliOptions, PortsAsListsAndRepeatedInTheOrderNamed) {
  const auto parsed = Parse({"--port", "com3,com1", "--baud", "9600", "--port=/dev/ttyUSB0"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->ports, (std::vector<std::string>{"com3", "com1", "/dev/ttyUSB0"}));
  EXPECT_EQ(parsed.options->port, "com3");
  // One port is a lone run.
  EXPECT_EQ(Parse({"--port", "com2"}).options->ports, std::vector<std::string>{"com2"});
}

TEST(CliOptions, RepeatWithAndWithoutCount) {
  auto parsed = Parse({"--repeat", "--port", "com1"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_TRUE(parsed.options->repeat);
  EXPECT_EQ(parsed.options->repeat_count, 0);
  parsed = Parse({"--port", "com1", "--repeat", "50", "--json"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->repeat_count, 50);
  EXPECT_TRUE(parsed.options->json);
}

TEST(CliOptions, HelpAndListPortsNeedNoPort) {
  CliFixture cli;
  EXPECT_EQ(cli.Run({"--help"}), kExitSuccess);
  const std::string help = cli.out.str();
  for (const char* status : {"  0 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  7 ", "130 "}) {
    EXPECT_NE(help.find(status), std::string::npos) << status;
  }
  EXPECT_TRUE(Parse({"--list-ports"}).options.has_value());
}

// The same version as the window's "Version 3.00", the packages and the Windows resource.
TEST(CliOptions, VersionNeedsNoPortAndSendsNothing) {
  CliFixture cli;
  EXPECT_EQ(cli.Run({"--version"}), kExitSuccess);
  EXPECT_EQ(cli.out.str(), "trelvin2-cli " TRELVIN2_VERSION "\n");
  EXPECT_EQ(cli.err.str(), "");
  EXPECT_EQ(cli.line.Unit().Transcript().size(), 0u);
}

// The option table and --help list the same options: each of the table's at the start of a line
// of --help's list, with its value as the table names it, and no other. (The manual pages, the
// completions and the fuzz dictionary follow --help: tests/packaging/pages_match_help.py.)
TEST(CliOptions, HelpListsExactlyTheTablesOptions) {
  ExpectHelpListsExactlyTheTable(CliHelp(), kCliOptionTable);
}

TEST(CliOptions, ReadBackFromTheirWrittenForm) {
  const ParsedOptions parsed = Parse(
      {"--port", "com1,/dev/ttyUSB0", "--port=com3", "--baud", "9600", "--framing=8o1", "--repeat",
       "12", "--json", "--trace", "/tmp/run=1.txt", "--list-ports", "-h", "--version"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const std::vector<std::string> written = CliArgumentsOf(*parsed.options);
  EXPECT_EQ(written,
            (std::vector<std::string>{
                "--port=com1,/dev/ttyUSB0,com3", "--baud=9600", "--framing=8O1", "--repeat=12",
                "--json", "--trace=/tmp/run=1.txt", "--list-ports", "--help", "--version"}));
  const ParsedOptions again = Parse(written);
  ASSERT_TRUE(again.options) << again.error;
  EXPECT_EQ(*again.options, *parsed.options);
}

// A link's target and a program's name come from the system and may hold a terminal escape:
// --list-ports shows them as outside text.
TEST(CliOptions, ListPortsShowsDevicesAndHoldersAsOutsideText) {
  std::ostringstream out;
  PrintPortListing({{"com1", "/dev/tty\x1B[2J", "c1", PortListing::State::kFree, ""},
                    {"com2", "/dev/ttyS1", "c2", PortListing::State::kHeld, "PID 7 (ev\x1Bil)"}},
                   out);
  EXPECT_EQ(out.str(),
            "com1  /dev/tty\\x1B[2J                         frei\n"
            "com2  /dev/ttyS1                              PID 7 (ev\\x1Bil)\n");
}

}  // namespace
}  // namespace trelvin2
