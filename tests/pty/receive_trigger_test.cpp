// The UART's receive trigger lowered to one byte while we hold the port, and put back as found;
// over a folder standing in for /sys/class/tty.
#include "serial/posix/receive_trigger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/pty/temp_dir.h"

namespace trelvin2 {
namespace {

std::string Read(const std::string& path) {
  std::ifstream file(path);
  std::string value;
  file >> value;
  return value;
}

struct TriggerRow {
  const char* name;
  std::string node;        // the real path of the port
  std::string attribute;   // ttyS1/rx_trig_bytes under the class folder, "" for none
  std::string found;       // its value before
  std::string while_held;  // its value while we hold the port
};
void PrintTo(const TriggerRow& row, std::ostream* os) { *os << row.name; }

class ReceiveTriggerTest : public ::testing::TestWithParam<TriggerRow> {};

TEST_P(ReceiveTriggerTest, LoweredWhileHeldAndPutBack) {
  const TriggerRow& row = GetParam();
  TempDir sys;
  ASSERT_FALSE(sys.path().empty());
  std::string attribute;
  if (!row.attribute.empty()) {
    attribute = sys / row.attribute;
    std::filesystem::create_directories(std::filesystem::path(attribute).parent_path());
    std::ofstream(attribute) << row.found << "\n";
  }
  const ReceiveTrigger trigger = LowerReceiveTrigger(row.node, sys.path());
  if (attribute.empty()) {
    EXPECT_TRUE(trigger.attribute.empty());
    return;
  }
  EXPECT_EQ(Read(attribute), row.while_held);
  PutBackReceiveTrigger(trigger);
  EXPECT_EQ(Read(attribute), row.found);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReceiveTriggerTest,
    ::testing::Values(
        TriggerRow{"UartAtTheDriversDefault", "/dev/ttyS1", "ttyS1/rx_trig_bytes", "8", "1"},
        TriggerRow{"UartSetBySomeoneElse", "/dev/ttyS2", "ttyS2/rx_trig_bytes", "14", "1"},
        TriggerRow{"AlreadyAtOneByte", "/dev/ttyS1", "ttyS1/rx_trig_bytes", "1", "1"},
        // Drivers without a FIFO trigger (ftdi_sio, a pty) have no attribute.
        TriggerRow{"NoTriggerToSet", "/dev/ttyUSB0", "", "", ""},
        // A pty's node lies below /dev/pts: never taken for a tty class entry.
        TriggerRow{"PtyIsNoUart", "/dev/pts/3", "pts/3/rx_trig_bytes", "8", "8"},
        TriggerRow{"NodeOutsideDev", "/tmp/ttyS1", "ttyS1/rx_trig_bytes", "8", "8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiveTrigger, NothingChangedNothingPutBack) {
  const ReceiveTrigger none = LowerReceiveTrigger("/dev/ttyS1", "/nonexistent/class");
  EXPECT_TRUE(none.attribute.empty());
  PutBackReceiveTrigger(none);  // writes nothing anywhere
}

}  // namespace
}  // namespace trelvin2
