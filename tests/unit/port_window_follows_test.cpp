// The port window follows the ports that come and go while it is open: a table of plugs and
// unplugs on the virtual clock, and the list, numbers, choice and message they leave behind.
#include <gtest/gtest.h>

#include <map>

#include "app/program_run.h"
#include "serial/port_watch.h"
#include "tests/support/fake_serial_link.h"
#include "tests/support/memory_toolkit.h"
#include "ui/port_selection.h"
#include "ui/program_windows.h"

namespace trelvin2 {
namespace {

enum class Now { kFree, kHeld, kDenied, kGone };

struct Plug {
  std::uint64_t at_ms;  // 0: there before the window opens
  std::string name;     // "com2"
  std::string device;   // what the name stands for from then on
  Now state = Now::kFree;
};

// The machine's ports over virtual time, seen by the link (what opens) and by the watch (what is
// there): both read the same timeline at the clock's time, so a port that went is gone for an
// open at once, whether or not the window has had the notice yet.
class ChangingPorts : public FakeSerialLink, public PortWatch {
 public:
  ChangingPorts(VirtualClock& clock, std::vector<Plug> plugs)
      : clock_(clock), plugs_(std::move(plugs)) {}

  PortHandle SerialOpen(std::string_view mode_text, std::int32_t handshake, std::int32_t receive,
                        std::int32_t transmit) override {
    CatchUp();
    const std::string name(mode_text.substr(0, mode_text.find(':')));
    const auto it = ports_.find(name);
    denial_ = it != ports_.end() && it->second.state == Now::kDenied
                  ? AccessDenial{it->second.device, "dialout", it->second.device.substr(5)}
                  : AccessDenial{};
    return FakeSerialLink::SerialOpen(mode_text, handshake, receive, transmit);
  }
  AccessDenial LastAccessDenial() override { return denial_; }
  std::string DescribePort(std::string_view name) override {
    CatchUp();
    const auto it = ports_.find(std::string(name));
    return it == ports_.end() ? std::string() : it->second.device;
  }
  std::vector<WatchedPort> Present() override {
    CatchUp();
    std::vector<WatchedPort> present;
    for (const auto& [name, port] : ports_) present.push_back({name, port.device, port.device});
    return present;  // the map's order is com1 ... com9
  }

 private:
  void CatchUp() {
    for (const Plug& plug : plugs_) {
      if (plug.at_ms * 1000 > clock_.NowUs()) break;
      if (plug.state == Now::kGone) {
        ports_.erase(plug.name);
      } else {
        ports_[plug.name] = plug;
      }
    }
    free_ports.clear();
    for (const auto& [name, port] : ports_) {
      if (port.state == Now::kFree) free_ports.insert(name);
    }
  }

  VirtualClock& clock_;
  AccessDenial denial_;
  std::vector<Plug> plugs_;  // by time
  std::map<std::string, Plug> ports_;
};

struct FollowCase {
  const char* name;
  std::vector<Plug> plugs;
  std::vector<std::pair<std::uint64_t, int>> choices;  // at ms, the list index the operator picks
  std::vector<std::string> listed;                     // once every notice has come
  std::vector<std::string> hints;
  std::string chosen;
  std::string message;
  std::vector<std::string> probed;  // every name opened, in order
};
void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kNoPort = "Kein COM-PORT installiert!!";

std::vector<FollowCase> FollowCases() {
  return {
      {"FirstPortComesIntoAnEmptyWindow",
       {{100, "com1", "/dev/ttyUSB0"}},
       {},
       {"com1"},
       {"/dev/ttyUSB0"},
       "com1",
       "",
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "com1"}},
      // udev gives the node its group a moment after the kernel made it: the denial goes once
      // the port opens, and the port is listed and chosen.
      {"DeniedPortOpensOnceItsGroupIsGiven",
       {{0, "com1", "/dev/ttyUSB0", Now::kDenied}, {100, "com1", "/dev/ttyUSB0"}},
       {},
       {"com1"},
       {"/dev/ttyUSB0"},
       "com1",
       "",
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "com1"}},
      {"LastPortGoesAndTheMessageReturns",
       {{0, "com1", "/dev/ttyUSB0"}, {100, "com1", "", Now::kGone}},
       {},
       {},
       {},
       "",
       kNoPort,
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9"}},
      // The listed ports are not probed again; the new one goes between them, by its number.
      {"NewPortTakesItsNumbersPlaceAndTheChoiceStays",
       {{0, "com1", "/dev/ttyS0"}, {0, "com3", "/dev/ttyS1"}, {100, "com2", "/dev/ttyUSB0"}},
       {{50, 1}},
       {"com1", "com2", "com3"},
       {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS1"},
       "com3",
       "",
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "com2"}},
      {"ChoiceStaysOnItsDeviceWhenAnotherGoes",
       {{0, "com1", "/dev/ttyUSB0"}, {0, "com2", "/dev/ttyUSB1"}, {100, "com1", "", Now::kGone}},
       {{50, 1}},
       {"com2"},
       {"/dev/ttyUSB1"},
       "com2",
       "",
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9"}},
      // No other device is chosen in its place: "OK" now would not reach one the operator did
      // not pick.
      {"ChosenPortGoesAndNothingIsChosen",
       {{0, "com1", "/dev/ttyUSB0"}, {0, "com2", "/dev/ttyUSB1"}, {100, "com2", "", Now::kGone}},
       {{50, 1}},
       {"com1"},
       {"/dev/ttyUSB0"},
       "",
       "",
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9"}},
      {"AdapterPluggedBackIsChosenAgain",
       {{0, "com1", "/dev/ttyUSB0"},
        {0, "com2", "/dev/ttyUSB1"},
        {100, "com2", "", Now::kGone},
        {200, "com2", "/dev/ttyUSB1"}},
       {{50, 1}},
       {"com1", "com2"},
       {"/dev/ttyUSB0", "/dev/ttyUSB1"},
       "com2",
       "",
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "com2"}},
      // Gone and back as another device between two notices: another port under the same name.
      {"NameNowStandsForAnotherDevice",
       {{0, "com1", "/dev/ttyUSB0"}, {100, "com1", "/dev/ttyUSB1"}},
       {},
       {"com1"},
       {"/dev/ttyUSB1"},
       "com1",
       "",
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "com1"}},
      // Probed, refused by the link before any setting, not listed; nor is the message cleared
      // for it.
      {"HeldPortThatComesIsNotListed",
       {{100, "com2", "/dev/ttyUSB0", Now::kHeld}},
       {},
       {},
       {},
       "",
       kNoPort,
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "com2"}},
      // A port held at start-up and free by the next notice is offered then.
      {"HeldPortIsOfferedAtTheNextNoticeOnceFree",
       {{0, "com1", "/dev/ttyUSB0", Now::kHeld},
        {100, "com1", "/dev/ttyUSB0"},
        {100, "com2", "/dev/ttyUSB1"}},
       {},
       {"com1", "com2"},
       {"/dev/ttyUSB0", "/dev/ttyUSB1"},
       "com1",
       "",
       {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "com1", "com2"}},
  };
}

class PortWindowFollows : public ::testing::TestWithParam<FollowCase> {};

TEST_P(PortWindowFollows, ListNumbersChoiceAndMessage) {
  const FollowCase& c = GetParam();
  VirtualClock clock;
  MemoryToolkit toolkit(clock);
  ChangingPorts ports(clock, c.plugs);
  DesktopState program(toolkit, ports, clock);
  StartUp(program);
  for (const Plug& plug : c.plugs) {
    if (plug.at_ms > 0) toolkit.PortsChangedAt(plug.at_ms);
  }
  for (const auto& [at, index] : c.choices) toolkit.SelectAt(at, kPortList, index);
  toolkit.CloseAt(10'000, kPortWindow);

  PortHandle port = 0;
  EXPECT_FALSE(PortSelection(toolkit, ports, clock, port, &ports));
  const MemoryToolkit::Control* list = toolkit.FindControl(kPortList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->items, c.listed);
  EXPECT_EQ(list->hints, c.hints);
  EXPECT_EQ(toolkit.Text(kPortList), c.chosen);
  EXPECT_EQ(toolkit.Text(kPortMessageControl), c.message);
  std::vector<std::string> probed;
  for (const std::string& mode : ports.opened) probed.push_back(mode.substr(0, mode.find(':')));
  EXPECT_EQ(probed, c.probed);
  EXPECT_EQ(ports.open_handles.size(), 0u) << "every probe closes its port";
}

INSTANTIATE_TEST_SUITE_P(Cases, PortWindowFollows, ::testing::ValuesIn(FollowCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The adapter is pulled, and the operator presses "OK" on it before the window has had the
// notice: the open fails as for any port that cannot be opened, and the notice that follows
// empties the list.
TEST(PortWindowFollowsOk, OkOnAPortThatJustWentTakesTheFailurePath) {
  VirtualClock clock;
  MemoryToolkit toolkit(clock);
  ChangingPorts ports(clock, {{0, "com1", "/dev/ttyUSB0"}, {100, "com1", "", Now::kGone}});
  DesktopState program(toolkit, ports, clock);
  StartUp(program);
  toolkit.ClickAt(100, kPortOkButton);
  toolkit.PortsChangedAt(100);  // queued after the click: the click comes first
  std::vector<std::string> messages;
  toolkit.on_wait = [&messages](MemoryToolkit& tk) {
    messages.push_back(tk.Text(kPortMessageControl));
  };
  toolkit.CloseAt(5000, kPortWindow);
  PortHandle port = 0;
  EXPECT_FALSE(PortSelection(toolkit, ports, clock, port, &ports));
  EXPECT_EQ(port, 0);
  EXPECT_EQ(clock.pauses_ms, std::vector<int>{kFailedOpenPauseMs});
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[1], kOpenFailedMessage);
  EXPECT_EQ(toolkit.Text(kPortMessageControl), kNoPort);
  EXPECT_TRUE(toolkit.FindControl(kPortList)->items.empty());
}

// A port that came is opened by "OK" under the name the window shows.
TEST(PortWindowFollowsOk, OkOpensAPortThatCameWhileTheWindowWasOpen) {
  VirtualClock clock;
  MemoryToolkit toolkit(clock);
  ChangingPorts ports(clock, {{300, "com4", "/dev/ttyACM0"}});
  DesktopState program(toolkit, ports, clock);
  StartUp(program);
  toolkit.PortsChangedAt(300);
  toolkit.ClickAt(400, kPortOkButton);
  PortHandle port = 0;
  ASSERT_TRUE(PortSelection(toolkit, ports, clock, port, &ports));
  EXPECT_NE(port, 0);
  EXPECT_EQ(ports.opened.back(), "com4:19200,n,8,1");
  EXPECT_EQ(toolkit.FindWindow(kPortWindow), nullptr);
}

// Without a watch (a platform that has none) the notice changes nothing.
TEST(PortWindowFollowsOk, WithoutAWatchTheListStaysAsDiscovered) {
  VirtualClock clock;
  MemoryToolkit toolkit(clock);
  ChangingPorts ports(clock, {{0, "com1", "/dev/ttyUSB0"}, {100, "com2", "/dev/ttyUSB1"}});
  DesktopState program(toolkit, ports, clock);
  StartUp(program);
  toolkit.PortsChangedAt(100);
  toolkit.CloseAt(1000, kPortWindow);
  PortHandle port = 0;
  EXPECT_FALSE(PortSelection(toolkit, ports, clock, port));
  EXPECT_EQ(toolkit.FindControl(kPortList)->items, std::vector<std::string>{"com1"});
}

}  // namespace
}  // namespace trelvin2
