// What trelvin2-cli makes of its arguments: the settings window's codes for each rate and
// framing, and a usage error (status 2, a German line naming what is allowed) for anything else.
#include "app/cli/cli_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// Accepts any four-character name that begins with "com" (so "com0" too) or any name that contains
// '/'. "ttyUSB0" fails both checks, and the error rows rely on that.
bool ComOrPath(std::string_view name) {
  return (name.size() == 4 && name.substr(0, 3) == "com") || name.find('/') != name.npos;
}

// Parses without a platform, with ComOrPath as the check for port names.
ParsedOptions Parse(const std::vector<std::string>& args) {
  return ParseCliOptions(args, ComOrPath);
}

// name becomes the test's name through the lambda of INSTANTIATE_TEST_SUITE_P; PrintTo makes gtest
// print that name instead of the row's bytes.
struct UsageRow {
  const char* name;
  std::vector<std::string> args;
  std::string error;  // the line after "trelvin2-cli: "
};
void PrintTo(const UsageRow& row, std::ostream* os) { *os << row.name; }

class UsageErrors : public ::testing::TestWithParam<UsageRow> {};

// The whole run in the fixture: status 2, exactly the error line and the --help hint on standard
// error, and nothing on standard output.
TEST_P(UsageErrors, Status2AndTheLineNamingWhatIsAllowed) {
  CliFixture cli;
  EXPECT_EQ(cli.Run(GetParam().args), kExitUsage);
  EXPECT_EQ(cli.ErrLines(), (std::vector<std::string>{"trelvin2-cli: " + GetParam().error,
                                                      "trelvin2-cli --help zeigt alle Optionen."}));
  EXPECT_EQ(cli.out.str(), "");
  // The simulated unit's transcript is empty, so no byte reached the device model.
  EXPECT_EQ(cli.line.Unit().Transcript().size(), 0u);  // nothing was sent
}

// The tails that the --repeat and --baud rows share.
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
  {"NoNameBeforeEquals", {"--port", "=com1"},                "--port vor = fehlt der Name des Platzes"},
  {"BlankName",       {"--port", " =com1"},                  "--port vor = fehlt der Name des Platzes"},
  {"NoPortAfterName", {"--port", "links="},                  "--port links= nennt keinen Port"},
  {"SocketNamedTwice",{"--port", "a=com1,A=com2"},           "--port A: zweimal genannt"},
  {"NameOfAnotherPort",{"--port", "com2=com1,com2"},         "--port com2: zweimal genannt"},
  {"PortOfTwoSockets",{"--port", "a=com1", "--port=b=com1"}, "--port com1: zweimal genannt"},
  {"BadPortOfASocket",{"--port", "links=ttyUSB0"},
                      "--port ttyUSB0: erlaubt sind com1 bis com9, der Pfad eines seriellen Geräts oder ein Platz, wie "
                      "--list-ports ihn zeigt"},
  {"StationAndPort",  {"--station", "stand.txt", "--port", "com1"},
                      "--station und --port schließen einander aus"},
  {"StationWithoutFile", {"--station"},                      "--station braucht einen Wert"},
  {"BadNameInList",   {"--port", "com1,ttyUSB0"},
                      "--port ttyUSB0: erlaubt sind com1 bis com9, der Pfad eines seriellen Geräts oder ein Platz, wie "
                      "--list-ports ihn zeigt"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, UsageErrors, ::testing::ValuesIn(kUsageRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixture's open_trace returns null for any path that contains "missing-folder/". The message
// is a single line, without the --help hint that the UsageErrors rows expect, and nothing is sent.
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
  // The code is the rate's index in this order: "9600" at index 4 gives baud_code 4.
  for (int code = 0; code < 9; ++code) {
    const auto parsed = Parse({"--port", "com1", "--baud", rates[code]});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->settings.baud_code, code) << rates[code];
  }
}

TEST(CliOptions, FramingsGiveTheSettingsWindowsCodes) {
  // The codes skip 2: 8E1 is 1 and 8O1 is 3. The letter is read without regard to case, so "8o1"
  // also gives 3.
  const std::pair<const char*, int> framings[] = {{"8N1", 0}, {"8E1", 1}, {"8O1", 3}, {"8o1", 3}};
  for (const auto& [text, code] : framings) {
    const auto parsed = Parse({"--port=com1", "--framing=" + std::string(text)});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->settings.protocol_code, code) << text;
  }
}

// The path passes because it holds '/'. Without --baud the code is 8, the last rate in the order
// above (115200); without --framing it is 0 (8N1).
TEST(CliOptions, DefaultsAreTheSettingsWindows) {
  const auto parsed = Parse({"--port", "/dev/serial/by-id/usb-FTDI-if00-port0"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->port, "/dev/serial/by-id/usb-FTDI-if00-port0");
  EXPECT_EQ(parsed.options->settings.baud_code, 8);
  EXPECT_EQ(parsed.options->settings.protocol_code, 0);
  EXPECT_FALSE(parsed.options->repeat);
}

TEST(CliOptions, PortsAsListsAndRepeatedInTheOrderNamed) {
  // A comma list and a repeated --port are joined in the order named, and the --baud between them
  // does not break the list; port is the first entry.
  const auto parsed = Parse({"--port", "com3,com1", "--baud", "9600", "--port=/dev/ttyUSB0"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->ports, (std::vector<std::string>{"com3", "com1", "/dev/ttyUSB0"}));
  EXPECT_EQ(parsed.options->port, "com3");
  // One port is a lone run.
  EXPECT_EQ(Parse({"--port", "com2"}).options->ports, std::vector<std::string>{"com2"});
}

TEST(CliOptions, SocketsNamedByNameEqualsPort) {
  // Spaces around the name and the port are dropped, so " rechts = /dev/ttyUSB0" gives "rechts"
  // and "/dev/ttyUSB0". A bare port is its own name, which is why com1 appears in both lists.
  const auto parsed = Parse({"--port", "links-1=com3, rechts = /dev/ttyUSB0,com1"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->ports, (std::vector<std::string>{"links-1", "rechts", "com1"}));
  EXPECT_EQ(parsed.options->targets, (std::vector<std::string>{"com3", "/dev/ttyUSB0", "com1"}));
  EXPECT_EQ(parsed.options->port, "links-1");
  // Split at the first '=': the port may hold one (a path).
  const auto path = Parse({"--port=a=/dev/x=y"});
  ASSERT_TRUE(path.options) << path.error;
  // The name is "a", and the rest after the first '=' stays whole as the port.
  EXPECT_EQ(path.options->targets, std::vector<std::string>{"/dev/x=y"});
}

// names and ports are compared only for a row whose error is empty.
struct StationRow {
  const char* name;
  std::string text;
  std::string error;  // "" for a file that is read
  std::vector<std::string> names, ports;
};
void PrintTo(const StationRow& row, std::ostream* os) { *os << row.name; }

class StationFile : public ::testing::TestWithParam<StationRow> {};

TEST_P(StationFile, OneSocketALineOrTheUsageErrorNamingFileAndLine) {
  const StationRow& row = GetParam();
  CliOptions options;
  // The file's text is handed over directly; "stand.txt" only names it in the messages. nullopt
  // means success, which value_or turns into "" for the comparison.
  const std::optional<std::string> error =
      AddStationSockets("stand.txt", row.text, ComOrPath, options);
  EXPECT_EQ(error.value_or(""), row.error);
  if (row.error.empty()) {
    EXPECT_EQ(options.ports, row.names);
    EXPECT_EQ(options.targets, row.ports);
    // As on the command line, port is the first socket's name.
    EXPECT_EQ(options.port, row.names.front());
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, StationFile, ::testing::Values(
  StationRow{"SocketsCommentsAndBlankLines",
             "# Halle 2, Stand 4\n\nlinks=com1\n  mitte = /dev/ttyUSB0  \n\t# aus: com3\nrechts=com2\n",
             "", {"links", "mitte", "rechts"}, {"com1", "/dev/ttyUSB0", "com2"}},
  StationRow{"WrittenOnWindowsWithoutALastNewline", "links=com1\r\nrechts=com2",
             "", {"links", "rechts"}, {"com1", "com2"}},
  StationRow{"LineWithoutName", "links=com1\n\ncom2\n",
             "--station stand.txt, Zeile 3: erwartet NAME=PORT", {}, {}},
  StationRow{"EmptyName", "=com1\n", "--station stand.txt, Zeile 1: vor = fehlt der Name des Platzes", {}, {}},
  StationRow{"EmptyPort", "# x\nlinks = \n", "--station stand.txt, Zeile 2: links= nennt keinen Port", {}, {}},
  StationRow{"UnknownPort", "links=ttyUSB0\n",
             "--station stand.txt, Zeile 1: ttyUSB0: erlaubt sind com1 bis com9, der Pfad eines seriellen "
             "Geräts oder ein Platz, wie --list-ports ihn zeigt", {}, {}},
  StationRow{"NameTwice", "links=com1\nlinks=com2\n", "--station stand.txt, Zeile 2: links: zweimal genannt", {}, {}},
  StationRow{"PortTwice", "links=com1\nrechts=com1\n", "--station stand.txt, Zeile 2: com1: zweimal genannt", {}, {}},
  StationRow{"NoSocketAtAll", "# leer\n\n", "--station stand.txt: die Datei nennt keinen Port", {}, {}}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A file on disk, removed at the end.
class StationFileOnDisk {
 public:
  StationFileOnDisk(const std::string& name, const std::string& text)
      : path_((std::filesystem::temp_directory_path() / name).string()) {
    // Binary mode writes text byte for byte, so no newline is translated.
    std::ofstream(path_, std::ios::binary) << text;
  }
  // Removes the file even when the test fails, because the destructor runs either way.
  ~StationFileOnDisk() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The JSON line names the socket ("links-1") rather than the port behind it (com1), and the run
// writes exactly one line.
TEST(StationFileRun, TheSocketsNameNamesItsJsonLine) {
  const StationFileOnDisk file("trelvin2-station-run.txt", "# eine Buchse\nlinks-1 = com1\n");
  CliFixture cli;
  EXPECT_EQ(cli.Run({"--station", file.path(), "--json"}), kExitSuccess) << cli.err.str();
  ASSERT_EQ(cli.OutLines().size(), 1u);
  EXPECT_NE(cli.OutLines()[0].find("\"port\":\"links-1\""), std::string::npos) << cli.OutLines()[0];
}

TEST(StationFileRun, ABadLineOrAMissingFileIsAUsageErrorAndSendsNothing) {
  const StationFileOnDisk file("trelvin2-station-bad.txt", "links=com1\nrechts com2\n");
  CliFixture cli;
  EXPECT_EQ(cli.Run({"--station", file.path()}), kExitUsage);
  EXPECT_EQ(cli.ErrLines(), (std::vector<std::string>{"trelvin2-cli: --station " + file.path() +
                                                          ", Zeile 2: erwartet NAME=PORT",
                                                      "trelvin2-cli --help zeigt alle Optionen."}));
  EXPECT_EQ(cli.line.Unit().Transcript().size(), 0u);

  CliFixture missing;
  EXPECT_EQ(missing.Run({"--station", file.path() + ".fehlt"}), kExitUsage);
  EXPECT_EQ(missing.ErrLines().at(0).rfind("trelvin2-cli: --station " + file.path() +
                                               ".fehlt: die Datei kann nicht gelesen werden (",
                                           0),
            0u)
      << missing.err.str();
}

TEST(CliOptions, RepeatWithAndWithoutCount) {
  // Without a count, the next argument "--port" is taken as an option, not as a count, and
  // repeat_count 0 stands for "no count given".
  auto parsed = Parse({"--repeat", "--port", "com1"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_TRUE(parsed.options->repeat);
  EXPECT_EQ(parsed.options->repeat_count, 0);
  // A count as a separate argument works like "--repeat=50".
  parsed = Parse({"--port", "com1", "--repeat", "50", "--json"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->repeat_count, 50);
  EXPECT_TRUE(parsed.options->json);
}

TEST(CliOptions, HelpAndListPortsNeedNoPort) {
  CliFixture cli;
  EXPECT_EQ(cli.Run({"--help"}), kExitSuccess);
  const std::string help = cli.out.str();
  // Each exit status is looked for as the help lists it, padded to three places and followed by a
  // space.
  for (const char* status : {"  0 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  7 ", "130 "}) {
    EXPECT_NE(help.find(status), std::string::npos) << status;
  }
  // --list-ports parses without any port.
  EXPECT_TRUE(Parse({"--list-ports"}).options.has_value());
}

// The same version as the window's "Version 3.00", the packages and the Windows resource.
TEST(CliOptions, VersionNeedsNoPortAndSendsNothing) {
  CliFixture cli;
  EXPECT_EQ(cli.Run({"--version"}), kExitSuccess);
  // TRELVIN2_VERSION is spliced into the literal, so the output is exactly one line.
  EXPECT_EQ(cli.out.str(), "trelvin2-cli " TRELVIN2_VERSION "\n");
  EXPECT_EQ(cli.err.str(), "");
  EXPECT_EQ(cli.line.Unit().Transcript().size(), 0u);
}

// The option table and --help list the same options: each of the table's at the start of a line
// of --help's list, with its value as the table names it, and no other. (The manual pages, the
// completions and the fuzz dictionary follow --help: tests/packaging/pages_match_help.py.)
TEST(CliOptions, HelpListsExactlyTheTablesOptions) {
  // The shared helper holds CliHelp's list against kCliOptionTable in both directions.
  ExpectHelpListsExactlyTheTable(CliHelp(), kCliOptionTable);
}

TEST(CliOptions, ReadBackFromTheirWrittenForm) {
  const ParsedOptions parsed = Parse(
      {"--port", "com1,/dev/ttyUSB0", "--port=links=com3", "--baud", "9600", "--framing=8o1",
       "--repeat", "12", "--json", "--trace", "/tmp/run=1.txt", "--list-ports", "-h", "--version"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const std::vector<std::string> written = CliArgumentsOf(*parsed.options);
  EXPECT_EQ(written, (std::vector<std::string>{"--port=com1,/dev/ttyUSB0,links=com3", "--baud=9600",
                                               "--framing=8O1", "--repeat=12", "--json",
                                               "--trace=/tmp/run=1.txt", "--list-ports", "--help",
                                               "--version"}));
  // The trace path's '=' survives the round trip because only the first '=' after the option name
  // splits it off.
  const ParsedOptions again = Parse(written);
  ASSERT_TRUE(again.options) << again.error;
  EXPECT_EQ(*again.options, *parsed.options);
}

// A link's target and a program's name come from the system and may hold a terminal escape:
// --list-ports shows them as outside text.
TEST(CliOptions, ListPortsShowsDevicesAndHoldersAsOutsideText) {
  std::ostringstream out;
  // The third field of each listing does not appear in the output. A held port shows its holder
  // where a free one shows "frei".
  PrintPortListing({{"com1", "/dev/tty\x1B[2J", "c1", PortListing::State::kFree, ""},
                    {"com2", "/dev/ttyS1", "c2", PortListing::State::kHeld, "PID 7 (ev\x1Bil)"}},
                   out);
  // The byte 0x1B is written as the four characters \x1B, and the device column is padded to the
  // same width counted on the escaped text: 15 characters plus 25 spaces, and 10 plus 30.
  EXPECT_EQ(out.str(),
            "com1  /dev/tty\\x1B[2J                         frei\n"
            "com2  /dev/ttyS1                              PID 7 (ev\\x1Bil)\n");
}

}  // namespace
}  // namespace trelvin2
