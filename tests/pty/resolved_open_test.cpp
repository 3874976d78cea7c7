// What is checked is what is opened: a name is resolved once, and the open takes the device it
// was resolved to, or refuses when the node has become another device in between.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "serial/posix/port_check.h"
#include "serial/posix/posix_serial_link.h"
#include "tests/pty/pty_pair.h"
#include "tests/pty/temp_dir.h"

namespace trelvin2 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLoaderMode = "com1:19200,n,8,1";

// A node standing for the device of real_node, as the kernel's devtmpfs makes one when an adapter
// takes a name; made again over an old one when another adapter takes the name. (A pty's slave
// opens only through devpts, so the devices here are /dev/null's and /dev/zero's: the comparison
// comes before anything asks for a line.)
bool MakeNode(const std::string& path, const std::string& real_node) {
  struct stat info {};
  if (stat(real_node.c_str(), &info) != 0) return false;
  std::error_code ignored;
  fs::remove(path, ignored);
  return mknod(path.c_str(), S_IFCHR | 0600, info.st_rdev) == 0;
}

// Another adapter on the node between the station's check of its names and the open: the open
// and the listing's check both refuse, naming what happened.
TEST(ResolvedOpen, ANodeThatBecameAnotherDeviceIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "device nodes are made by root";
  TempDir dir, locks;
  const std::string node = dir / "ttyUSB0";
  ASSERT_TRUE(MakeNode(node, "/dev/null"));
  PosixSerialLink link(dir.path(), locks.path());
  const PortIdentity resolved = link.Resolve(node);
  ASSERT_TRUE(resolved.Found());

  ASSERT_TRUE(MakeNode(node, "/dev/zero"));
  EXPECT_EQ(link.SerialOpenResolved(resolved, kLoaderMode), 0);
  EXPECT_EQ(link.LastRefusal().verdict, PortVerdict::kOtherDevice);
  EXPECT_EQ(DescribePortCheck(link.LastRefusal()),
            node + " ist inzwischen ein anderes Gerät als das geprüfte");
  EXPECT_EQ(CheckPort(resolved, locks.path()).verdict, PortVerdict::kOtherDevice);

  // Resolved afresh, the name is the new device's, which is checked for what it is.
  EXPECT_EQ(CheckPort(link.Resolve(node), locks.path()).verdict, PortVerdict::kNotAPort);
}

// An alias turned to another node after it was resolved: the open takes the node that was
// checked, not the alias anew.
TEST(ResolvedOpen, AnAliasTurnedElsewhereOpensTheNodeThatWasChecked) {
  PtyPair first, second;
  ASSERT_TRUE(first.ok() && second.ok());
  PosixSerialLink link(first.device_dir(), first.lock_dir());
  const PortIdentity resolved = link.Resolve("com1");
  ASSERT_EQ(resolved.node, first.slave_path());

  const std::string alias = first.device_dir() + "/com1";
  fs::remove(alias);
  fs::create_symlink(second.slave_path(), alias);
  const PortHandle port = link.SerialOpenResolved(resolved, kLoaderMode);
  ASSERT_NE(port, 0);
  EXPECT_EQ(link.LastRefusal().node, first.slave_path());
  const std::uint8_t byte = 0x55;
  ASSERT_EQ(link.SerialWrite(port, &byte, 1), 1);
  EXPECT_EQ(first.ReadMaster(1, 2000), "\x55");
  link.SerialClose(port);
}

}  // namespace
}  // namespace trelvin2
