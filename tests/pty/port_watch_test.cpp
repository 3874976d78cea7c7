// The ports that come and go in a device folder: the names follow them without moving a name
// that is on show, and the watch's descriptor wakes for a port's entry and for nothing else.
#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>

#include "serial/posix/posix_port_watch.h"
#include "tests/pty/temp_dir.h"

namespace trelvin2 {
namespace {

namespace fs = std::filesystem;

// One change to the folder: a node made (a plain file stands for it), a link made ("com2" ->
// "ttyUSB0"), or an entry removed.
struct Entry {
  enum Kind { kNode, kLink, kRemove } kind;
  std::string name;
  std::string target;  // links
};

void Apply(const TempDir& dir, const Entry& entry) {
  switch (entry.kind) {
    case Entry::kNode:
      std::ofstream(dir / entry.name) << "";
      break;
    case Entry::kLink:
      fs::create_symlink(entry.target, dir / entry.name);
      break;
    case Entry::kRemove:
      fs::remove(dir / entry.name);
      break;
  }
}

struct FollowCase {
  const char* name;
  std::vector<Entry> at_start;
  std::vector<Entry> then;
  std::vector<std::string> expected;  // com1 onwards: the entry each name stands for, "" none
};
void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

std::vector<FollowCase> FollowCases() {
  using E = Entry;
  return {
      // A fresh mapping would make the new ttyUSB0 com1 and move ttyUSB1 to com2.
      {"NewAdapterTakesAFreeNumber",
       {{E::kNode, "ttyUSB1", ""}},
       {{E::kNode, "ttyUSB0", ""}},
       {"ttyUSB1", "ttyUSB0"}},
      {"GoneAdapterLeavesAGapTheNextOneFills",
       {{E::kNode, "ttyUSB0", ""}, {E::kNode, "ttyUSB1", ""}},
       {{E::kRemove, "ttyUSB0", ""}},
       {"", "ttyUSB1"}},
      {"ReplugIntoAnotherSocketTakesTheFreedNumber",
       {{E::kNode, "ttyUSB0", ""}, {E::kNode, "ttyS0", ""}},
       {{E::kRemove, "ttyUSB0", ""}, {E::kNode, "ttyUSB1", ""}},
       {"ttyUSB1", "ttyS0"}},
      {"AliasWinsItsFreeNumber",
       {{E::kNode, "ttyUSB0", ""}},
       {{E::kNode, "ttyS5", ""}, {E::kLink, "com3", "ttyS5"}},
       {"ttyUSB0", "", "com3"}},
      // The operator looks at com1 = ttyUSB0: a hand-made com1 to another device takes the
      // next free number instead of taking com1 away.
      {"AliasWhoseNumberIsOnShowTakesAFreeOne",
       {{E::kNode, "ttyUSB0", ""}},
       {{E::kNode, "ttyACM0", ""}, {E::kLink, "com1", "ttyACM0"}},
       {"ttyUSB0", "com1"}},
      {"AliasOfADeviceOnShowAddsNoName",
       {{E::kNode, "ttyUSB0", ""}},
       {{E::kLink, "com2", "ttyUSB0"}},
       {"ttyUSB0"}},
      // Its node is still there and takes the lowest free number, as any node does.
      {"RemovedAliasLeavesItsNodeANumber",
       {{E::kNode, "ttyS0", ""}, {E::kLink, "com3", "ttyS0"}, {E::kNode, "ttyUSB0", ""}},
       {{E::kRemove, "com3", ""}},
       {"ttyUSB0", "ttyS0"}},
  };
}

std::vector<std::string> Shown(const ComNameMap& names, const TempDir& dir) {
  std::vector<std::string> shown;
  for (const std::string& path : names) {
    shown.push_back(path.empty() ? "" : fs::path(path).lexically_relative(dir.path()).string());
  }
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

class FollowNames : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowNames, NamesOnShowKeepTheirDevices) {
  const FollowCase& c = GetParam();
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const Entry& entry : c.at_start) Apply(dir, entry);
  const ComNameMap shown = MapComNames(dir.path());
  for (const Entry& entry : c.then) Apply(dir, entry);
  EXPECT_EQ(Shown(FollowComNames(shown, dir.path()), dir), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowNames, ::testing::ValuesIn(FollowCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What the watch tells of the port name whose node is at node.
WatchedPort Watched(const std::string& name, const std::string& node) {
  return {name, ResolvePort(node).device.Key(), node};
}

bool Readable(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, 0) == 1 && (wait.revents & POLLIN) != 0;
}

// Readable within a bound only a hang reaches: inotify queues the event as the entry is made.
bool ReadableSoon(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, 5000) == 1 && (wait.revents & POLLIN) != 0;
}

TEST(PortWatch, WakesForAPortsEntryFollowsItAndKeepsTheLinksNames) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::ofstream(dir / "ttyUSB1") << "";
  PosixSerialLink link(dir.path(), dir.path());
  {
    PosixPortWatch watch(link, dir.path());
    ASSERT_GE(watch.Fd(), 0);
    EXPECT_FALSE(Readable(watch.Fd()));
    EXPECT_EQ(watch.Present(), (std::vector<WatchedPort>{Watched("com1", dir / "ttyUSB1")}));

    std::ofstream(dir / "ttyUSB0") << "";
    ASSERT_TRUE(ReadableSoon(watch.Fd()));
    EXPECT_TRUE(watch.TakeNotice());
    EXPECT_FALSE(Readable(watch.Fd())) << "the notice is taken whole";
    EXPECT_EQ(watch.Present(), (std::vector<WatchedPort>{Watched("com1", dir / "ttyUSB1"),
                                                         Watched("com2", dir / "ttyUSB0")}));
    // The link opens what the window shows.
    EXPECT_EQ(link.DevicePath("com1"), dir / "ttyUSB1");
    EXPECT_EQ(link.DevicePath("com2"), dir / "ttyUSB0");

    fs::create_symlink("ttyUSB0", dir / "com5");
    ASSERT_TRUE(ReadableSoon(watch.Fd()));
    EXPECT_TRUE(watch.TakeNotice());
    fs::remove(dir / "ttyUSB1");
    ASSERT_TRUE(ReadableSoon(watch.Fd()));
    EXPECT_EQ(watch.Present(), (std::vector<WatchedPort>{Watched("com2", dir / "ttyUSB0")}));
  }
  // Without the watch the link maps the names afresh at each use.
  EXPECT_EQ(link.DevicePath("com5"), dir / "com5");
}

// What concerns a port wakes the watch and is told so; what does not is told apart: entries that
// are no port, and the closes of the watch's own process, which the listing's probes make.
TEST(PortWatch, TellsAPortsChangesApartFromOtherEntriesAndItsOwnCloses) {
  TempDir dir, locks;
  ASSERT_FALSE(dir.path().empty());
  std::ofstream(dir / "ttyS0") << "";
  PosixSerialLink link(dir.path(), locks.path());
  PosixPortWatch watch(link, dir.path());
  ASSERT_GE(watch.Fd(), 0);
  EXPECT_FALSE(Readable(watch.Fd()));

  std::ofstream(dir / "shm-something") << "";
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_FALSE(watch.TakeNotice());

  std::ifstream(dir / "ttyS0").get();
  watch.OwnClose(dir / "ttyS0", false);
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_FALSE(watch.TakeNotice()) << "a close of our own";

  // Another program lets the port go, right after our own read-only probe: the system merges
  // neither notice into the other.
  std::ifstream(dir / "ttyS0").get();
  watch.OwnClose(dir / "ttyS0", false);
  std::ofstream(dir / "ttyS0", std::ios::app).flush();
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());

  // The mode or group that udev gives a node after the kernel made it: the operator may open
  // it only now.
  fs::permissions(dir / "ttyS0", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());

  // A lock file another program takes away.
  std::ofstream(locks / "LCK..ttyS0") << "";
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());
  fs::remove(locks / "LCK..ttyS0");
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());
  EXPECT_FALSE(Readable(watch.Fd()));
}

// An alias wherever its target is: the folders on the way are watched, also those that are not
// there yet, and the watch follows the alias as its target comes, changes and goes.
TEST(PortWatch, FollowsAnAliasToATargetOutsideTheFolder) {
  TempDir dir, outside;
  ASSERT_FALSE(dir.path().empty());
  PosixSerialLink link(dir.path(), dir.path());
  const std::string target = outside / "virtual/port";
  fs::create_symlink(target, dir / "com9");
  PosixPortWatch watch(link, dir.path());
  ASSERT_GE(watch.Fd(), 0);
  EXPECT_TRUE(watch.Present().empty());

  fs::create_directory(outside / "virtual");
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());
  EXPECT_TRUE(watch.Present().empty());
  std::ofstream(target) << "";
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());
  const std::vector<WatchedPort> first = watch.Present();
  EXPECT_EQ(first, (std::vector<WatchedPort>{Watched("com9", target)}));

  // Another device under the same node: a going and a coming, told by the device.
  std::ofstream(target + ".new") << "";
  fs::rename(target + ".new", target);
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());
  const std::vector<WatchedPort> second = watch.Present();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].label, target);
  EXPECT_NE(second[0].device, first[0].device);

  fs::remove(target);
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());
  EXPECT_TRUE(watch.Present().empty());
}

// An alias to a node of a driver outside the families (ttyAMA0, rfcomm0, ttyXRUSB0) in the device
// folder itself: its node going and coming back concerns a port.
TEST(PortWatch, FollowsAnAliasToANodeOfAnyDriver) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::ofstream(dir / "ttyAMA0") << "";
  fs::create_symlink("ttyAMA0", dir / "com2");
  PosixSerialLink link(dir.path(), dir.path());
  PosixPortWatch watch(link, dir.path());
  ASSERT_GE(watch.Fd(), 0);
  EXPECT_EQ(watch.Present(), (std::vector<WatchedPort>{Watched("com2", dir / "ttyAMA0")}));

  fs::remove(dir / "ttyAMA0");
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());
  EXPECT_TRUE(watch.Present().empty());
  std::ofstream(dir / "ttyAMA0") << "";
  ASSERT_TRUE(ReadableSoon(watch.Fd()));
  EXPECT_TRUE(watch.TakeNotice());
  EXPECT_EQ(watch.Present(), (std::vector<WatchedPort>{Watched("com2", dir / "ttyAMA0")}));
}

TEST(PortWatch, WithoutItsFolderItFollowsNothingAndSaysSo) {
  TempDir dir;
  PosixSerialLink link(dir / "missing", dir.path());
  PosixPortWatch watch(link, dir / "missing");
  EXPECT_EQ(watch.Fd(), -1);
  EXPECT_FALSE(watch.TakeNotice());
  EXPECT_TRUE(watch.Present().empty());
}

}  // namespace
}  // namespace trelvin2
