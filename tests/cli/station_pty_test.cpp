// trelvin2-cli on several pseudo-terminals at once, each served by a trelvin2-sim of its own, in
// real time: a station with a good, a refusing, a cut and a missing port, and Ctrl-C, SIGTERM
// and SIGHUP while one port writes its unit and another waits for its loader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

#include "tests/cli/cli_child.h"
#include "tests/cli/started_process.h"
#include "tests/cli/terminal_model.h"
#include "tests/pty/fake_sysfs.h"
#include "tests/pty/open_by_another.h"
#include "tests/pty/temp_dir.h"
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

  // One whole object per unit that reached a device, whatever the order they ended in, and one
  // for the port that could not be opened.
  const auto json = Lines(cli.Out());
  ASSERT_EQ(json.size(), 8u) << cli.Out();  // each port's line and its summary
  EXPECT_EQ(std::count_if(json.begin(), json.end(),
                          [](const std::string& line) {
                            return line.starts_with("{\"unit\":null,\"result\":\"summary\",");
                          }),
            4);
  const std::pair<std::string, std::string> expected[] = {
      {good->PtyPath(), "\"result\":\"success\",\"exit_status\":0,"},
      {refusing->PtyPath(), "\"result\":\"program-refused\",\"exit_status\":7,"},
      {cut->PtyPath(), "\"result\":\"port-lost\",\"exit_status\":8,"}};
  for (const auto& [port, result] : expected) {
    int found = 0;
    for (const auto& line : json) {
      EXPECT_EQ(line.back(), '}') << line;
      if (line.find("\"result\":\"summary\"") != std::string::npos) continue;
      if (line.find("\"port\":\"" + missing + "\"") != std::string::npos) {
        EXPECT_EQ(line.rfind("{\"unit\":null,\"result\":\"port-not-opened\",\"exit_status\":3,", 0),
                  0u)
            << line;
        continue;
      }
      EXPECT_EQ(line.rfind("{\"unit\":1,", 0), 0u) << line;
      if (line.find("\"port\":\"" + port + "\"") == std::string::npos) continue;
      ++found;
      EXPECT_NE(line.find(result), std::string::npos) << line;
    }
    EXPECT_EQ(found, 1) << port;
  }
  const auto human = Lines(cli.Err());
  // The summaries (each socket's smallest margin as this machine's timing gives it), the socket
  // with the most failures (the first named of equals), the status.
  ASSERT_GE(human.size(), 6u);
  const std::vector<std::string> starts = {
      good->PtyPath() + ": Einheiten: 1, davon fehlgeschlagen: 0; kleinste Reserve ",
      refusing->PtyPath() +
          ": Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 7 bei 1 Einheit); kleinste "
          "Reserve ",
      cut->PtyPath() +
          ": Einheiten: 1, davon fehlgeschlagen: 1 (Exit-Status 8 bei 1 Einheit); Adapter 1× "
          "verloren; kleinste Reserve ",
      missing + ": COM-Port konnte nicht geöffnet werden (Exit-Status 3)",
      "Meiste Fehler: " + refusing->PtyPath() + " (1 von 1 Einheit)",
      "trelvin2-cli: Exit-Status 7 von " + refusing->PtyPath() +
          ", dem ersten genannten Port mit einem Fehler"};
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_TRUE(human[human.size() - starts.size() + i].starts_with(starts[i]))
        << human[human.size() - starts.size() + i];
  }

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
  // The waiting port ends at its next event wait, the writing one after its unit: the end is the
  // event waited for, the limit only ends a hang.
  EXPECT_EQ(cli.Wait(kRunLimit), GetParam().status) << cli.Err();

  // The writing port's unit, and the waiting port's line that says it had none, in either order.
  // Each port's summary after its line.
  std::vector<std::string> json;
  int summaries = 0;
  for (const auto& line : Lines(cli.Out())) {
    if (line.starts_with("{\"unit\":null,\"result\":\"summary\",")) {
      ++summaries;
    } else {
      json.push_back(line);
    }
  }
  EXPECT_EQ(summaries, 2) << cli.Out();
  ASSERT_EQ(json.size(), 2u) << cli.Out();
  const std::string interrupted = "{\"unit\":null,\"result\":\"interrupted\",\"exit_status\":" +
                                  std::to_string(GetParam().status) + ",\"port\":\"" +
                                  waiting->PtyPath() + "\",";
  const std::string success = "{\"unit\":1,\"result\":\"success\",";
  const bool waiting_first = json[0].starts_with(interrupted);
  EXPECT_TRUE(json[waiting_first ? 1 : 0].starts_with(success)) << cli.Out();
  EXPECT_TRUE(json[waiting_first ? 0 : 1].starts_with(interrupted)) << cli.Out();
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

TEST(CliStation, TwoNamesForOneDeviceAreAUsageErrorBeforeAnythingIsSent) {
  auto sim = Sim({"--reset-now"});
  TempDir dir;
  const std::string alias = dir / "com1";
  std::filesystem::create_symlink(sim->PtyPath(), alias);
  CliChild cli(TRELVIN2_CLI_PROGRAM, {"--port", sim->PtyPath() + "," + alias});
  EXPECT_EQ(cli.Wait(kRunLimit), 2) << cli.Err();
  EXPECT_EQ(Lines(cli.Err()).front(), "trelvin2-cli: --port: " + sim->PtyPath() + " und " + alias +
                                          " sind dasselbe Gerät (" + sim->PtyPath() + ")");
  EXPECT_EQ(cli.Out(), "");
  sim->Stop();
  EXPECT_EQ(sim->Printed().find("D"), std::string::npos) << sim->Printed();
}

TEST(CliStation, DevicesWhoseNamesEndAlikeBothRun) {
  // As udev rules on a line name their sockets: each alias's lock file is LCK..tty.
  auto first = Sim({"--once", "--reset-now"});
  auto second = Sim({"--once", "--reset-now"});
  TempDir dir;
  std::filesystem::create_directories(dir / "1");
  std::filesystem::create_directories(dir / "2");
  std::filesystem::create_symlink(first->PtyPath(), dir / "1/tty");
  std::filesystem::create_symlink(second->PtyPath(), dir / "2/tty");
  CliChild cli(TRELVIN2_CLI_PROGRAM, {"--port", dir / "1/tty" + "," + dir / "2/tty"});
  EXPECT_EQ(cli.Wait(kRunLimit), 0) << cli.Out() << cli.Err();
  for (SimChild* sim : {first.get(), second.get()}) {
    sim->ReadRest(10s);
    EXPECT_EQ(sim->Wait(10s), 0);
    EXPECT_NE(sim->Printed().find("\nfirmware: "), std::string::npos) << sim->Printed();
  }
  EXPECT_FALSE(std::filesystem::exists("/var/lock/LCK..tty"));
}

TEST(CliStation, APortWhoseUnitHasEndedIsFreeWhileASlowerPortGoesOn) {
  auto fast = Sim({"--reset-now"});
  auto slow = Sim({"--fault", "silence"});
  CliChild cli(TRELVIN2_CLI_PROGRAM, {"--port", fast->PtyPath() + "," + slow->PtyPath()});
  // Its result line tells that the fast port's unit has ended.
  ASSERT_TRUE(cli.WaitForOut(fast->PtyPath() + ": Einheit 1: erfolgreich", kRunLimit))
      << cli.Out() << cli.Err();
  // The port is closed right after that line: wait for its lock file to go (the limit only ends a
  // hang), while the slow port goes on.
  const std::string node = fast->PtyPath().substr(fast->PtyPath().rfind('/') + 1);
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (std::filesystem::exists("/var/lock/LCK.." + node) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(std::filesystem::exists("/var/lock/LCK.." + node));
  // Another program opens the fast port now, as a line's next tool would: neither our exclusive
  // flag nor our flock stands in its way.
  EXPECT_TRUE(FreeForAnother(fast->PtyPath()));
  EXPECT_EQ(cli.Out().find("Einheiten:"), std::string::npos) << "the station has ended";
  // The slow port still runs: it ends with Ctrl-C.
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(kRunLimit), 130) << cli.Out() << cli.Err();
  fast->Stop();
  slow->Stop();
}

// Named sockets: a name in every line, the JSON, the summary and the trace file's name; a place
// with no adapter in it is refused like a missing port, with its own JSON line.
TEST(CliStation, NamedSocketsAndAnEmptyPlace) {
  auto good = Sim({"--once", "--reset-now"});
  TempDir dir;
  const std::string empty_place = "pci-0000:7f:1f.7-usb-0:9.9:1.0";
  CliChild cli(TRELVIN2_CLI_PROGRAM,
               {"--port", "links-1=" + good->PtyPath() + ",leer=" + empty_place, "--json",
                "--trace", dir / "lauf.txt"});
  EXPECT_EQ(cli.Wait(kRunLimit), 3) << cli.Err();

  // Each socket's unit line and its summary object.
  const auto json = Lines(cli.Out());
  ASSERT_EQ(json.size(), 4u) << cli.Out();
  int named = 0;
  int summaries = 0;
  for (const auto& line : json) {
    EXPECT_EQ(line.find(good->PtyPath()), std::string::npos) << "the node in place of the name";
    if (line.find("\"result\":\"summary\"") != std::string::npos) {
      EXPECT_TRUE(line.find("\"port\":\"leer\"") != std::string::npos ||
                  line.find("\"port\":\"links-1\"") != std::string::npos)
          << line;
      ++summaries;
    } else if (line.find("\"port\":\"leer\"") != std::string::npos) {
      EXPECT_EQ(line.rfind("{\"unit\":null,\"result\":\"port-not-opened\",\"exit_status\":3,", 0),
                0u)
          << line;
      EXPECT_NE(line.find("am Platz " + empty_place + " steckt kein serieller Adapter"),
                std::string::npos)
          << line;
      ++named;
    } else {
      EXPECT_EQ(
          line.rfind("{\"unit\":1,\"result\":\"success\",\"exit_status\":0,\"port\":\"links-1\",",
                     0),
          0u)
          << line;
      ++named;
    }
  }
  EXPECT_EQ(named, 2);
  EXPECT_EQ(summaries, 2);
  const std::string err = cli.Err();
  EXPECT_NE(err.find("\nlinks-1: Einheiten: 1, davon fehlgeschlagen: 0"), std::string::npos) << err;
  EXPECT_NE(err.find("\nleer: COM-Port konnte nicht geöffnet werden"), std::string::npos) << err;
  EXPECT_NE(err.find("links-1: "), std::string::npos) << err;
  // The trace files by the sockets' names.
  EXPECT_GT(std::filesystem::file_size(dir / "lauf-links-1.txt"), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir / "lauf-leer.txt"));
  good->ReadRest(10s);
  EXPECT_EQ(good->Wait(10s), 0);
}

// A socket named by its place, on the CLI whose /dev and /sys are a test's folder: each simulator's
// pty is an FTDI adapter on a hub port there, as the kernel would show it. The adapter at the
// place goes (its simulator ends) and the socket waits; an adapter at another hub port comes and
// is not taken; a new one comes at the place, its port held a moment (or for good) by another
// program's flock.
class FakeHub {
 public:
  explicit FakeHub(const TempDir& root) : sys_(root / "sys"), dev_(root / "dev") {
    std::filesystem::create_directories(dev_);
    std::filesystem::create_directories(root / "lock");  // the program's lock folder there
    sys_.Device("pci0000:00/0000:00:14.0", "pci");
    sys_.Device("pci0000:00/0000:00:14.0/usb1", "usb", {{"idVendor", "1d6b"}});
    sys_.Device(kHub, "usb", {{"idVendor", "05e3"}});
  }

  static std::string Place(int hub_port) {
    return "pci-0000:00:14.0-usb-0:1." + std::to_string(hub_port) + ":1.0";
  }

  // The simulator's pty as ttyUSB<node> on hub port hub_port: sysfs first, then the node, as the
  // kernel makes them.
  void Plug(const SimChild& sim, int hub_port, int node) {
    struct stat info {};
    ASSERT_EQ(stat(sim.PtyPath().c_str(), &info), 0);
    const std::string number =
        std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    const std::string adapter = std::string(kHub) + "/1-1." + std::to_string(hub_port);
    const std::string interface = adapter + "/1-1." + std::to_string(hub_port) + ":1.0";
    const std::string tty = "ttyUSB" + std::to_string(node);
    sys_.Device(adapter, "usb", {{"idVendor", "0403"}, {"idProduct", "6001"}});
    sys_.Device(interface, "usb");
    sys_.Device(interface + "/" + tty, "usb-serial", {{"port_number", "0"}});
    sys_.Tty(interface + "/" + tty, tty, number);
    plugged_[hub_port] = {adapter, tty, number};
    const std::string made = dev_ + "/." + tty;
    std::filesystem::create_symlink(sim.PtyPath(), made);
    std::filesystem::rename(made, dev_ + "/" + tty);
  }

  void Pull(int hub_port) {
    const auto& [adapter, tty, number] = plugged_.at(hub_port);
    std::filesystem::remove(dev_ + "/" + tty);
    sys_.Remove(adapter, tty, number);
    plugged_.erase(hub_port);
  }

 private:
  static constexpr const char* kHub = "pci0000:00/0000:00:14.0/usb1/1-1";
  FakeSysfs sys_;
  std::string dev_;
  std::map<int, std::tuple<std::string, std::string, std::string>> plugged_;
};

// The "result" of a JSON line ("success", "adapter-lost", "summary").
std::string ResultOf(const std::string& line) {
  const auto at = line.find("\"result\":\"") + 10;
  return line.substr(at, line.find('"', at) - at);
}

// The unit at the socket's place (if one came) started its firmware when updated says so, and
// nothing was sent to the adapter at the other place; both simulators are stopped.
void ExpectOnlyThePlaceUpdated(SimChild* at_place, bool updated, SimChild& elsewhere) {
  if (at_place != nullptr) {
    at_place->ReadRest(updated ? 10s : 100ms);
    EXPECT_EQ(at_place->Printed().find("\nfirmware: ") != std::string::npos, updated)
        << at_place->Printed();
    at_place->Stop();
  }
  elsewhere.ReadRest(100ms);
  EXPECT_EQ(elsewhere.Printed().find("firmware"), std::string::npos) << elsewhere.Printed();
  elsewhere.Stop();
}

struct FollowPtyRow {
  const char* name;
  bool new_adapter;  // one comes at the place
  int held_ms;       // its port held so long by another program's flock (-1: for good)
  int status;
};
void PrintTo(const FollowPtyRow& row, std::ostream* os) { *os << row.name; }

class CliSocketFollowsItsPlace : public ::testing::TestWithParam<FollowPtyRow> {};

TEST_P(CliSocketFollowsItsPlace, OnARealPty) {
  const FollowPtyRow& row = GetParam();
  TempDir root;
  FakeHub hub(root);
  auto first = Sim({"--once", "--reset-now"});
  hub.Plug(*first, 2, 0);
  setenv("TRELVIN2_FAKE_ROOTS", root.path().c_str(), 1);
  CliChild cli(TRELVIN2_CLI_FAKE_ROOTS_PROGRAM,
               {"--port", "links-1=" + FakeHub::Place(2), "--repeat", "2", "--json"});
  unsetenv("TRELVIN2_FAKE_ROOTS");
  ASSERT_TRUE(cli.WaitForOut("\"result\":\"adapter-lost\"", kRunLimit)) << cli.Err();
  first->ReadRest(10s);
  EXPECT_EQ(first->Wait(10s), 0);
  hub.Pull(2);

  // An adapter at another hub port: the socket never moves there.
  auto elsewhere = Sim({"--reset-now"});
  hub.Plug(*elsewhere, 3, 1);
  std::unique_ptr<SimChild> next;
  if (!row.new_adapter) {
    std::this_thread::sleep_for(200ms);
    cli.Signal(SIGINT);
    // The wait for an adapter ends at the signal, as every other wait does.
    EXPECT_EQ(cli.Wait(5s), row.status) << cli.Err();
  } else {
    next = Sim({"--once", "--reset-now"});
    const int holder = open(next->PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    hub.Plug(*next, 2, 2);
    ASSERT_TRUE(cli.WaitForOut("\"result\":\"adapter-back\"", kRunLimit)) << cli.Err();
    if (row.held_ms >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(row.held_ms));
      close(holder);
    }
    EXPECT_EQ(cli.Wait(kRunLimit), row.status) << cli.Err();
    if (row.held_ms < 0) close(holder);
  }

  std::vector<std::string> results;
  for (const auto& line : Lines(cli.Out())) {
    EXPECT_NE(line.find("\"port\":\"links-1\""), std::string::npos) << line;
    results.push_back(ResultOf(line));
    if (results.back().starts_with("adapter-")) {
      EXPECT_NE(line.find("\"place\":\"" + FakeHub::Place(2) + "\""), std::string::npos) << line;
    }
    if (results.back() == "adapter-back") {
      EXPECT_NE(line.find("\"device\":\"" + next->PtyPath() + "\""), std::string::npos) << line;
    }
    if (results.back() == "summary") {
      EXPECT_NE(line.find("\"lost\":1,"), std::string::npos) << line;
    }
  }
  std::vector<std::string> expected = {"success", "adapter-lost"};
  if (row.new_adapter) {
    expected.push_back("adapter-back");
    expected.push_back(row.status == 0 ? "success" : "port-not-opened");
  }
  expected.push_back("summary");
  EXPECT_EQ(results, expected) << cli.Out();
  if (row.status == 3) {
    EXPECT_NE(cli.Err().find("Adapter am Platz " + FakeHub::Place(2) + " (2 s lang versucht)"),
              std::string::npos)
        << cli.Err();
    // The summary tells why the batch ended, which its one good unit does not.
    EXPECT_NE(cli.Err().find("Einheiten: 1, davon fehlgeschlagen: 0; Adapter 1× verloren; "),
              std::string::npos)
        << cli.Err();
    EXPECT_NE(cli.Err().find("; Serie beendet: der Port des Adapters am Platz konnte nicht "
                             "geöffnet werden (Exit-Status 3)"),
              std::string::npos)
        << cli.Err();
  }
  ExpectOnlyThePlaceUpdated(next.get(), row.status == 0, *elsewhere);
}

const FollowPtyRow kFollowPtyRows[] = {
    {"TakesTheNextAdapterOnceItsPortIsFree", true, 300, 0},
    {"RefusesAPortHeldPastTheBound", true, -1, 3},
    {"EndsOnCtrlCWhileWaiting", false, 0, 130},
};
INSTANTIATE_TEST_SUITE_P(Rows, CliSocketFollowsItsPlace, ::testing::ValuesIn(kFollowPtyRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A batch at a place begins as it goes on after a new adapter: with no adapter there yet it waits
// for one, as after a pull (the units of a line bring their own cable, and a station started at
// boot may be quicker than the system's finding of its adapters); an adapter that is there but
// not yet to be opened (udev gives the group a moment after the node appears) is tried again
// within the bound.
struct FirstAdapterRow {
  const char* name;
  enum When { kBeforeStart, kAfterStart, kNever } plugged;  // when an adapter is at the place
  int held_ms;  // its port held so long by another program's flock (-1: for good)
  int status;
  std::vector<std::string> results;
};
void PrintTo(const FirstAdapterRow& row, std::ostream* os) { *os << row.name; }

class CliSocketBeginsAtItsPlace : public ::testing::TestWithParam<FirstAdapterRow> {};

TEST_P(CliSocketBeginsAtItsPlace, OnARealPty) {
  const FirstAdapterRow& row = GetParam();
  TempDir root;
  FakeHub hub(root);
  // An adapter at another hub port is never taken.
  auto elsewhere = Sim({"--reset-now"});
  hub.Plug(*elsewhere, 3, 0);
  std::unique_ptr<SimChild> unit;
  int holder = -1;
  const auto plug = [&] {
    unit = Sim({"--once", "--reset-now"});
    if (row.held_ms != 0) {
      holder = open(unit->PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(holder, 0);
      ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    hub.Plug(*unit, 2, 1);
  };
  if (row.plugged == FirstAdapterRow::kBeforeStart) plug();
  setenv("TRELVIN2_FAKE_ROOTS", root.path().c_str(), 1);
  CliChild cli(TRELVIN2_CLI_FAKE_ROOTS_PROGRAM,
               {"--port", "links-1=" + FakeHub::Place(2), "--repeat", "1", "--json"});
  unsetenv("TRELVIN2_FAKE_ROOTS");
  if (row.plugged != FirstAdapterRow::kBeforeStart) {
    ASSERT_TRUE(cli.WaitForOut("\"result\":\"adapter-missing\"", kRunLimit)) << cli.Err();
    EXPECT_NE(cli.Err().find("Am Platz " + FakeHub::Place(2) + " steckt noch kein Adapter"),
              std::string::npos)
        << cli.Err();
  }
  if (row.plugged == FirstAdapterRow::kAfterStart) plug();
  if (row.plugged == FirstAdapterRow::kNever) {
    std::this_thread::sleep_for(200ms);
    cli.Signal(SIGINT);
  }
  if (row.held_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(row.held_ms));
    close(std::exchange(holder, -1));
  }
  EXPECT_EQ(cli.Wait(kRunLimit), row.status) << cli.Err();
  if (holder >= 0) close(holder);

  std::vector<std::string> results;
  for (const auto& line : Lines(cli.Out())) {
    EXPECT_NE(line.find("\"port\":\"links-1\""), std::string::npos) << line;
    results.push_back(ResultOf(line));
    if (results.back().starts_with("adapter-")) {
      EXPECT_NE(line.find("\"place\":\"" + FakeHub::Place(2) + "\""), std::string::npos) << line;
    }
  }
  EXPECT_EQ(results, row.results) << cli.Out();
  if (row.status == 3) {
    EXPECT_NE(cli.Err().find("Adapter am Platz " + FakeHub::Place(2) + " (2 s lang versucht)"),
              std::string::npos)
        << cli.Err();
  }
  ExpectOnlyThePlaceUpdated(unit.get(), row.status == 0, *elsewhere);
}

// clang-format off
const FirstAdapterRow kFirstAdapterRows[] = {
  {"TakesTheAdapterThatComes", FirstAdapterRow::kAfterStart, 0, 0,
   {"adapter-missing", "adapter-back", "success", "summary"}},
  {"EndsOnCtrlCWhileWaiting", FirstAdapterRow::kNever, 0, 130,
   {"adapter-missing", "interrupted", "summary"}},
  {"OpensTheAdapterThereOnceItIsLetBe", FirstAdapterRow::kBeforeStart, 300, 0,
   {"success", "summary"}},
  {"RefusesTheAdapterThereHeldPastTheBound", FirstAdapterRow::kBeforeStart, -1, 3,
   {"port-not-opened", "summary"}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Rows, CliSocketBeginsAtItsPlace, ::testing::ValuesIn(kFirstAdapterRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliStation, ATraceToDevNullMakesNothingBesideIt) {
  auto first = Sim({"--once", "--reset-now"});
  auto second = Sim({"--once", "--reset-now"});
  CliChild cli(TRELVIN2_CLI_PROGRAM,
               {"--port", first->PtyPath() + "," + second->PtyPath(), "--trace", "/dev/null"});
  EXPECT_EQ(cli.Wait(kRunLimit), 0) << cli.Out() << cli.Err();
  for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("null-")) << entry.path();
  }
  for (SimChild* sim : {first.get(), second.get()}) {
    sim->ReadRest(10s);
    EXPECT_EQ(sim->Wait(10s), 0);
  }
}

TEST(CliStation, TheBoardFollowsTheTerminalWhenItIsResized) {
  auto fast = Sim({"--once", "--reset-now"});
  auto slow = Sim({"--fault", "silence"});
  StartedProcess::Setup setup;
  setup.args = {TRELVIN2_CLI_PROGRAM, "--port", fast->PtyPath() + "," + slow->PtyPath()};
  setup.streams = {StartedProcess::Stream::kNull, StartedProcess::Stream::kTerminal,
                   StartedProcess::Stream::kPipe};
  setup.terminal = StartedProcess::Terminal::kForeground;
  StartedProcess cli(setup);
  // The fast port's unit is over; the slow one waits for its loader, the board stands still.
  // Its result line above the board, written after its board line changed: the last output
  // until the resize.
  ASSERT_TRUE(cli.WaitForText(fast->PtyPath() + ": Einheit 1: erfolgreich", kRunLimit))
      << cli.TerminalText();
  cli.WaitForText("\x01", 200ms);  // the board drawn again below it
  const std::size_t before = cli.TerminalText().size();

  const int terminal = open(cli.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(terminal, 0);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 30;
  ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);  // the kernel sends SIGWINCH
  close(terminal);
  // The board is drawn anew (erased to the end of the screen) while the slow port still waits.
  for (int i = 0; i < 600 && cli.TerminalText().find("\033[J", before) == std::string::npos; ++i) {
    cli.WaitForText("\x01", 100ms);
  }
  ASSERT_NE(cli.TerminalText().find("\033[J", before), std::string::npos) << cli.TerminalText();
  cli.WaitForText("\x01", 200ms);  // the rest of the redraw

  TerminalModel model(80);  // a terminal that tells no size is taken as 80 wide
  model.Feed(std::string_view(cli.TerminalText()).substr(0, before));
  model.Resize(30);
  model.Feed(std::string_view(cli.TerminalText()).substr(before));
  const auto rows = model.Rows();
  for (const std::string& port : {fast->PtyPath(), slow->PtyPath()}) {
    const std::string row_start = port + "  ";
    std::vector<std::string> board;
    for (const auto& row : rows) {
      if (row.starts_with(row_start)) board.push_back(row);
    }
    ASSERT_EQ(board.size(), 1u) << port << "\n" << cli.TerminalText();
    EXPECT_LE(TerminalModel::ColumnsOf(board[0]), 29u) << board[0];
  }
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(kRunLimit), 130) << cli.TerminalText();
  fast->Stop();
  slow->Stop();
}

}  // namespace
}  // namespace trelvin2
