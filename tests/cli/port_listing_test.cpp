// --list-ports --watch: the listing, then a line for each port that came, went or changed its
// state between two listings, as text and as JSON, until a close request; and a platform without a
// watch refuses.
#include "app/cli/port_listing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/exit_status.h"
#include "tests/cli/cli_fixture.h"

namespace trelvin2 {
namespace {

using State = PortListing::State;

std::vector<PortListing> Listing(std::vector<PortListing> present) {
  std::vector<PortListing> ports;
  for (int n = 1; n <= 3; ++n)
    ports.push_back({"com" + std::to_string(n), "", "", State::kMissing, ""});
  for (PortListing& port : present) {
    const int n = port.name[3] - '0';
    ports[static_cast<std::size_t>(n - 1)] = std::move(port);
  }
  return ports;
}

std::vector<PortListing> operator+(std::vector<PortListing> ports, const PortListing& port) {
  ports.push_back(port);
  return ports;
}

struct ChangeRow {
  const char* name;
  std::vector<PortListing> before, now;
  std::string text, json;
};
void PrintTo(const ChangeRow& row, std::ostream* os) { *os << row.name; }

class PortChanges : public ::testing::TestWithParam<ChangeRow> {};

TEST_P(PortChanges, OneLineForEachPortThatCameWentOrChanged) {
  const ChangeRow& row = GetParam();
  std::ostringstream text, json;
  PrintPortChanges(Listing(row.before), Listing(row.now), text);
  PrintPortChanges(Listing(row.before), Listing(row.now), json, true);
  EXPECT_EQ(text.str(), row.text);
  EXPECT_EQ(json.str(), row.json);
}

const PortListing kUsb0{"com1", "/dev/ttyUSB0", "c48128", State::kFree, ""};
const PortListing kUsb1{"com1", "/dev/ttyUSB1", "c48129", State::kFree, ""};
// Another adapter that took ttyUSB0's node between two looks: the same node, another device.
const PortListing kUsb0Swapped{"com1", "/dev/ttyUSB0", "c48130", State::kFree, ""};
const PortListing kHeldS1{"com2", "/dev/ttyS1", "c1025", State::kHeld, "gesperrt (minicom)"};
const PortListing kFreeS1{"com2", "/dev/ttyS1", "c1025", State::kFree, ""};
const PortListing kDeniedS1{"com2", "/dev/ttyS1", "c1025", State::kNotPermitted, ""};

INSTANTIATE_TEST_SUITE_P(
    Rows, PortChanges,
    ::testing::Values(
        ChangeRow{"Came",
                  {},
                  {kUsb0},
                  "+ com1  /dev/ttyUSB0                            frei\n",
                  "{\"event\":\"added\",\"port\":\"com1\",\"device\":\"/dev/ttyUSB0\","
                  "\"state\":\"free\",\"place\":null,\"vendor_id\":null,\"product_id\":null,"
                  "\"product\":null,\"serial\":null}\n"},
        ChangeRow{"Went",
                  {kUsb0},
                  {},
                  "- com1  /dev/ttyUSB0\n",
                  "{\"event\":\"removed\",\"port\":\"com1\",\"device\":\"/dev/ttyUSB0\"}\n"},
        // Gone and another device under the name before the next look: it went, one came.
        ChangeRow{"NameNowStandsForAnotherDevice",
                  {kUsb0},
                  {kUsb1},
                  "- com1  /dev/ttyUSB0\n+ com1  /dev/ttyUSB1                            frei\n",
                  "{\"event\":\"removed\",\"port\":\"com1\",\"device\":\"/dev/ttyUSB0\"}\n"
                  "{\"event\":\"added\",\"port\":\"com1\",\"device\":\"/dev/ttyUSB1\","
                  "\"state\":\"free\",\"place\":null,\"vendor_id\":null,\"product_id\":null,"
                  "\"product\":null,\"serial\":null}\n"},
        ChangeRow{"NodeNowIsAnotherDevice",
                  {kUsb0},
                  {kUsb0Swapped},
                  "- com1  /dev/ttyUSB0\n+ com1  /dev/ttyUSB0                            frei\n",
                  "{\"event\":\"removed\",\"port\":\"com1\",\"device\":\"/dev/ttyUSB0\"}\n"
                  "{\"event\":\"added\",\"port\":\"com1\",\"device\":\"/dev/ttyUSB0\","
                  "\"state\":\"free\",\"place\":null,\"vendor_id\":null,\"product_id\":null,"
                  "\"product\":null,\"serial\":null}\n"},
        // A port that came comes with its state; one that was let go changed, on its device.
        ChangeRow{"PortCameAndAnotherWasLetGo",
                  {kHeldS1},
                  {kUsb0, kFreeS1},
                  "+ com1  /dev/ttyUSB0                            frei\n"
                  "~ com2  /dev/ttyS1                              frei\n",
                  "{\"event\":\"added\",\"port\":\"com1\",\"device\":\"/dev/ttyUSB0\","
                  "\"state\":\"free\",\"place\":null,\"vendor_id\":null,\"product_id\":null,"
                  "\"product\":null,\"serial\":null}\n"
                  "{\"event\":\"changed\",\"port\":\"com2\",\"device\":\"/dev/ttyS1\","
                  "\"state\":\"free\",\"place\":null,\"vendor_id\":null,\"product_id\":null,"
                  "\"product\":null,\"serial\":null}\n"},
        ChangeRow{"PermissionGiven",
                  {kDeniedS1},
                  {kFreeS1},
                  "~ com2  /dev/ttyS1                              frei\n",
                  "{\"event\":\"changed\",\"port\":\"com2\",\"device\":\"/dev/ttyS1\","
                  "\"state\":\"free\",\"place\":null,\"vendor_id\":null,\"product_id\":null,"
                  "\"product\":null,\"serial\":null}\n"},
        ChangeRow{"TakenByAnotherProgram",
                  {kFreeS1},
                  {kHeldS1},
                  "~ com2  /dev/ttyS1                              gesperrt (minicom)\n",
                  "{\"event\":\"changed\",\"port\":\"com2\",\"device\":\"/dev/ttyS1\","
                  "\"state\":\"held\",\"holder\":\"gesperrt "
                  "(minicom)\",\"place\":null,\"vendor_id\":null,\"product_id\":null,\"product\":"
                  "null,\"serial\":null}\n"},
        ChangeRow{"NothingChanged", {kUsb0, kHeldS1}, {kUsb0, kHeldS1}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A port with a place: the socket and what is plugged there, after the state in the text, as
// fields in the JSON (null for what the adapter does not tell); a port without a com name by its
// node, in a wider column.
const PortListing kPlaced{"/dev/ttyUSB12",
                          "/dev/ttyUSB12",
                          "c48140",
                          State::kFree,
                          "",
                          "pci-0000:00:14.0-usb-0:1.2:1.0",
                          "0403",
                          "6001",
                          "FT232R USB UART",
                          ""};

TEST(PortListingPlaces, ThePlaceAndWhatIsPluggedThere) {
  std::ostringstream text, json;
  PrintPortListing({kUsb0, kPlaced}, text);
  PrintPortListing({kUsb0, kPlaced}, json, true);
  EXPECT_EQ(text.str(),
            "com1  /dev/ttyUSB0                            frei\n"
            "/dev/ttyUSB12 /dev/ttyUSB12                           frei  Platz "
            "pci-0000:00:14.0-usb-0:1.2:1.0  USB 0403:6001  FT232R USB UART\n");
  EXPECT_EQ(json.str(),
            "{\"port\":\"com1\",\"device\":\"/dev/ttyUSB0\",\"state\":\"free\",\"place\":null,"
            "\"vendor_id\":null,\"product_id\":null,\"product\":null,\"serial\":null}\n"
            "{\"port\":\"/dev/ttyUSB12\",\"device\":\"/dev/ttyUSB12\",\"state\":\"free\","
            "\"place\":\"pci-0000:00:14.0-usb-0:1.2:1.0\",\"vendor_id\":\"0403\","
            "\"product_id\":\"6001\",\"product\":\"FT232R USB UART\",\"serial\":null}\n");
}

// Ports beyond com1 to com9 come and go with their names: the listings differ in length.
TEST(PortListingPlaces, APortByItsNodeComesAndGoesByName) {
  std::ostringstream came, went;
  PrintPortChanges(Listing({}), Listing({}) + kPlaced, came);
  PrintPortChanges(Listing({}) + kPlaced, Listing({}), went);
  EXPECT_EQ(came.str(),
            "+ /dev/ttyUSB12 /dev/ttyUSB12                           frei  Platz "
            "pci-0000:00:14.0-usb-0:1.2:1.0  USB 0403:6001  FT232R USB UART\n");
  EXPECT_EQ(went.str(), "- /dev/ttyUSB12 /dev/ttyUSB12\n");
}

TEST(PortWatchListing, ListsThenFollowsUntilTheCloseRequest) {
  std::vector<std::vector<PortListing>> listings{Listing({}), Listing({kHeldS1}),
                                                 Listing({kUsb0, kHeldS1}), Listing({kUsb0})};
  std::size_t next = 0;
  int waits = 0;
  std::ostringstream out;
  EXPECT_EQ(
      WatchPortListing([&] { return listings[next++]; },
                       [&] { return ++waits < 4 ? WatchWake::kChange : WatchWake::kCloseRequest; },
                       out, true),
      WatchWake::kCloseRequest);
  EXPECT_EQ(out.str(),
            "{\"port\":\"com1\",\"device\":\"\",\"state\":\"missing\",\"place\":null,\"vendor_id\":"
            "null,\"product_id\":null,\"product\":null,\"serial\":null}\n"
            "{\"port\":\"com2\",\"device\":\"\",\"state\":\"missing\",\"place\":null,\"vendor_id\":"
            "null,\"product_id\":null,\"product\":null,\"serial\":null}\n"
            "{\"port\":\"com3\",\"device\":\"\",\"state\":\"missing\",\"place\":null,\"vendor_id\":"
            "null,\"product_id\":null,\"product\":null,\"serial\":null}\n"
            "{\"event\":\"added\",\"port\":\"com2\",\"device\":\"/dev/ttyS1\",\"state\":\"held\","
            "\"holder\":\"gesperrt "
            "(minicom)\",\"place\":null,\"vendor_id\":null,\"product_id\":null,\"product\":null,"
            "\"serial\":null}\n"
            "{\"event\":\"added\",\"port\":\"com1\",\"device\":\"/dev/"
            "ttyUSB0\",\"state\":\"free\",\"place\":null,\"vendor_id\":null,\"product_id\":null,"
            "\"product\":null,\"serial\":null}\n"
            "{\"event\":\"removed\",\"port\":\"com2\",\"device\":\"/dev/ttyS1\"}\n");
  EXPECT_EQ(next, 4u);
}

// Output nobody reads ends the watch with the status of a record that cannot be written: when the
// wait tells that the reader went away, and when a line fails to go out, without waiting again.
TEST(PortWatchListing, EndsWhenItsOutputIsGone) {
  CliFixture cli;
  int waits = 0;
  cli.platform.start_port_watch = [&](std::string&) {
    return [&] {
      ++waits;
      return WatchWake::kOutputGone;
    };
  };
  EXPECT_EQ(cli.Run({"--list-ports", "--watch"}), kExitRecordLost);
  EXPECT_EQ(waits, 1);

  waits = 0;
  cli.out.setstate(std::ios::badbit);
  EXPECT_EQ(cli.Run({"--list-ports", "--watch"}), kExitRecordLost);
  EXPECT_EQ(waits, 0);
}

// The run ends as interrupts end it; a watch the system does not give is said, with the
// system's reason, before anything is listed.
TEST(PortWatchListing, EndsWithTheInterruptStatusAndSaysAWatchThatCannotStart) {
  CliFixture cli;
  int listed = 0;
  cli.platform.list_ports = [&] {
    ++listed;
    return std::vector<PortListing>{};
  };
  cli.platform.start_port_watch = [](std::string& why) -> std::function<WatchWake()> {
    why = "die Grenze des Systems für offene Dateien ist erreicht";
    return {};
  };
  EXPECT_EQ(cli.Run({"--list-ports", "--watch"}), kExitPortNotOpened);
  EXPECT_EQ(cli.err.str(),
            "trelvin2-cli: --watch: die Ports lassen sich nicht überwachen: die Grenze des "
            "Systems für offene Dateien ist erreicht\n");
  EXPECT_EQ(listed, 0);
  cli.err.str("");
  cli.platform.start_port_watch = [](std::string&) {
    return [] { return WatchWake::kCloseRequest; };
  };
  cli.platform.interrupted_status = [] { return 143; };
  EXPECT_EQ(cli.Run({"--list-ports", "--watch"}), 143);
  EXPECT_EQ(cli.err.str(), "");
  EXPECT_EQ(listed, 1);
}

}  // namespace
}  // namespace trelvin2
