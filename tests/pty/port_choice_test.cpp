// The operator's port choice over real ptys named by the com-name mapping: discovery probes
// com1 to com9 through the POSIX link, and "OK" opens the first free one.
#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>

#include "app/program_run.h"
#include "serial/posix/posix_port_watch.h"
#include "serial/posix/posix_serial_link.h"
#include "tests/pty/pty_pair.h"
#include "tests/pty/temp_dir.h"
#include "tests/support/memory_toolkit.h"
#include "ui/port_selection.h"
#include "ui/program_windows.h"

namespace trelvin2 {
namespace {

TEST(PortChoiceOnPtys, ListsCom2ThenCom5AndOkOpensCom2) {
  PtyPair com2("com2");
  PtyPair com5("com5");
  ASSERT_TRUE(com2.ok() && com5.ok());
  ASSERT_TRUE(com5.LinkAs(com2.device_dir(), "com5"));

  VirtualClock clock;
  MemoryToolkit toolkit{clock};
  PosixSerialLink link(com2.device_dir(), com2.lock_dir());
  DesktopState program{toolkit, link, clock};
  StartUp(program);
  std::vector<std::string> items, hints;
  std::string selected;
  toolkit.on_wait = [&](MemoryToolkit& tk) {
    if (const auto* list = tk.FindControl(kPortList)) {
      items = list->items;
      hints = list->hints;
      selected = tk.Text(kPortList);
    }
  };
  toolkit.Click(kPortOkButton);
  ASSERT_TRUE(PortSelection(program.toolkit, program.link, program.clock, program.working_port));

  EXPECT_EQ(items, (std::vector<std::string>{"com2", "com5"}));
  EXPECT_EQ(hints, (std::vector<std::string>{com2.slave_path(), com5.slave_path()}));
  EXPECT_EQ(selected, "com2");
  ASSERT_NE(program.working_port, 0);

  // The working port is com2 and holds it; com5 was probed and let go again.
  const std::uint8_t connect = 'D';
  EXPECT_EQ(link.SerialWrite(program.working_port, &connect, 1), 1);
  EXPECT_EQ(com2.ReadMaster(1, 2000), "D");
  EXPECT_EQ(link.SerialOpen("com2:19200,n,8,1", 0, 1024, 1024), 0);
  const PortHandle probe = link.SerialOpen("com5:19200,n,8,1", 0, 1024, 1024);
  EXPECT_NE(probe, 0);
  link.SerialClose(probe);
}

// com9 is an alias to a virtual port outside the device folder that is not there when the window
// opens: once it comes, the window's watch wakes, and the window lists it in place of "Kein
// COM-PORT installiert!!".
TEST(PortChoiceOnPtys, ListsAnAliasOnceItsTargetOutsideTheDeviceFolderComes) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  TempDir devices, outside;
  const std::string target = outside / "virtual/port";
  std::filesystem::create_symlink(target, devices / "com9");

  VirtualClock clock;
  MemoryToolkit toolkit{clock};
  PosixSerialLink link(devices.path(), pty.lock_dir());
  PosixPortWatch watch(link, devices.path());
  ASSERT_GE(watch.Fd(), 0);
  DesktopState program{toolkit, link, clock};
  StartUp(program);
  int waits = 0;
  std::string message_before, message_after;
  std::vector<std::string> items;
  toolkit.on_wait = [&](MemoryToolkit& tk) {
    const std::uint64_t now_ms = clock.NowUs() / 1000;
    if (waits++ == 0) {
      message_before = tk.Text(kPortMessageControl);
      std::filesystem::create_directory(outside / "virtual");
      std::filesystem::create_symlink(pty.slave_path(), target);
      // The notice comes within a bound only a hang reaches; the toolkit's event wait hands it
      // to the window as kPortsChanged, as the Qt toolkit's notifier does.
      pollfd wait{watch.Fd(), POLLIN, 0};
      if (poll(&wait, 1, 5000) == 1 && watch.TakeNotice()) tk.PortsChangedAt(now_ms);
      tk.CloseAt(now_ms + 1, kPortWindow);
    } else {
      message_after = tk.Text(kPortMessageControl);
      items = tk.FindControl(kPortList)->items;
    }
  };
  PortHandle port = 0;
  EXPECT_FALSE(PortSelection(program.toolkit, program.link, program.clock, port, &watch));
  EXPECT_EQ(message_before, kNoPortMessage);
  EXPECT_EQ(items, std::vector<std::string>{"com9"});
  EXPECT_EQ(message_after, "");
}

}  // namespace
}  // namespace trelvin2
