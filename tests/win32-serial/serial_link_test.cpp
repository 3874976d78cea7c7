// The Win32 serial link under Wine: names that never open and handles that are not open (no
// peer needed); on COM1 against the pty peer, the line settings as the far end sees them,
// bytes waiting, a write, and a peer that vanishes (the port then counts as lost).
//
// Not here: a port held by another program. Windows refuses a second open of a port opened
// with share mode 0, and the link relies on that; Wine does not enforce it (a second open
// succeeds), so the case cannot be shown under Wine. The Linux suite has it.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <numeric>

#include "serial/win32/win32_serial_link.h"
#include "tests/pty-peer/peer_commands.h"
#include "tests/win32-serial/com1_peer.h"

namespace trelvin2 {
namespace {

constexpr const char* kLoaderMode = "com1:19200,n,8,1";
constexpr int kSettleLimitMs = 2000;  // a pty passes bytes within milliseconds; this is plenty
constexpr int kSlackMs = 150;         // scheduling noise of a loaded 2-core machine

TEST(Win32SerialLink, NamesThatDoNotOpen) {
  Win32SerialLink link;
  // Names longer than 7 characters are refused before the system is asked; com99 and com0
  // exist nowhere. (Not com2 to com9: the test prefix maps them to nothing, and Wine still
  // makes them devices that open, without a line behind them. Not com10: Wine gives it the
  // machine's own console.)
  for (const char* mode : {":19200,n,8,1", "", "com12345:19200,n,8,1", "com0:19200,n,8,1",
                           "com99:19200,n,8,1", "com1x:19200,n,8,1", "nul1:19200,n,8,1"}) {
    EXPECT_EQ(link.SerialOpen(mode, 0, 1024, 1024), 0) << mode;
  }
}

TEST(Win32SerialLink, HandlesThatAreNotOpenDoNothing) {
  Win32SerialLink link;
  std::array<std::uint8_t, 2> buffer{1, 2};
  for (const PortHandle port : {PortHandle{0}, PortHandle{1}, PortHandle{-1}, PortHandle{4711}}) {
    EXPECT_EQ(link.SerialWrite(port, buffer.data(), 2), 0);
    EXPECT_EQ(link.SerialRead(port, buffer.data(), 2), 0);
    EXPECT_EQ(link.SerialBytesWaiting(port), 0);
    EXPECT_FALSE(link.PortLost(port));
    link.SerialClose(port);
  }
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 2>{1, 2}));
}

class Com1Link : public ::testing::Test {
 protected:
  void TearDown() override {
    if (port != 0) Com1Peer(link, port).Quiet();
  }

  bool Open(std::string_view mode = kLoaderMode) {
    port = link.SerialOpen(mode, 0, 1024, 1024);
    return port != 0;
  }

  // Bytes waiting lag a moment behind the peer's write: look until the count is reached.
  std::int32_t WaitingOnceSettled(std::int32_t expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleLimitMs);
    std::int32_t waiting = link.SerialBytesWaiting(port);
    while (waiting != expected && std::chrono::steady_clock::now() < until) {
      Sleep(1);
      waiting = link.SerialBytesWaiting(port);
    }
    return waiting;
  }

  struct LineReport {
    unsigned baud = 0;
    int data_bits = 0;
    std::uint8_t flags = 0xFF;
  };
  LineReport AskLine() {
    LineReport report;
    if (!Com1Peer(link, port).AskLineReport()) return report;
    if (WaitingOnceSettled(peer::kLineReportSize) != peer::kLineReportSize) return report;
    std::array<std::uint8_t, peer::kLineReportSize> bytes{};
    link.SerialRead(port, bytes.data(), peer::kLineReportSize);
    report.baud = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<unsigned>(bytes[3]) << 24;
    report.data_bits = bytes[4];
    report.flags = bytes[5];
    return report;
  }

  Win32SerialLink link;
  PortHandle port = 0;
};

TEST_F(Com1Link, OpensAtTheLoaderSettingsWithoutFlowControl) {
  ASSERT_TRUE(Open());
  const LineReport line = AskLine();
  EXPECT_EQ(line.baud, 19200u);
  EXPECT_EQ(line.data_bits, 8);
  // One stop bit, no parity, no hardware or software flow control, raw bytes.
  EXPECT_EQ(line.flags, 0);
}

TEST_F(Com1Link, TheWholeModeTextTakesEffectAndAnUpperCaseNameOpensToo) {
  // Baud rate and stop bits: the Linux pty driver keeps 8 data bits without parity whatever is
  // asked, so those two cannot be shown here.
  ASSERT_TRUE(Open("COM1:9600,n,8,2"));
  const LineReport line = AskLine();
  EXPECT_EQ(line.baud, 9600u);
  EXPECT_EQ(line.data_bits, 8);
  EXPECT_EQ(line.flags, peer::kTwoStopBits);
}

TEST_F(Com1Link, SettingsThatCannotBeParsedLeaveThePortOpen) {
  // Opened and set once, then opened again with a text the parser refuses: the port is
  // usable with the settings it has.
  ASSERT_TRUE(Open());
  link.SerialClose(port);
  ASSERT_TRUE(Open("com1:fast,x"));
  EXPECT_EQ(AskLine().baud, 19200u);
}

TEST_F(Com1Link, BytesWaitingCountsWhatCameAndNotYetRead) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(link.SerialBytesWaiting(port), 0);
  ASSERT_TRUE(Com1Peer(link, port).Play({{0, "L!xyz"}}));
  EXPECT_EQ(WaitingOnceSettled(5), 5);
  std::array<std::uint8_t, 2> reply{};
  EXPECT_NE(link.SerialRead(port, reply.data(), 2), 0);
  EXPECT_EQ(reply, (std::array<std::uint8_t, 2>{'L', '!'}));
  EXPECT_EQ(link.SerialBytesWaiting(port), 3);
}

TEST_F(Com1Link, AWriteArrivesWholeAndEightBitClean) {
  ASSERT_TRUE(Open());
  std::vector<std::uint8_t> all(256);
  std::iota(all.begin(), all.end(), 0);
  // The echo command goes out through SerialWrite itself; the peer sends back what it got.
  ASSERT_TRUE(Com1Peer(link, port).Echo(all));
  std::vector<std::uint8_t> back(all.size());
  EXPECT_NE(link.SerialRead(port, back.data(), static_cast<std::int32_t>(back.size())), 0);
  EXPECT_EQ(back, all);

  const std::uint8_t start = 'S';
  EXPECT_EQ(link.SerialWrite(port, &start, 1), 1);
}

TEST_F(Com1Link, AClosedHandleIsNotOpenAndThePortOpensAgain) {
  ASSERT_TRUE(Open());
  const PortHandle first = port;
  link.SerialClose(first);
  const std::uint8_t byte = 'D';
  EXPECT_EQ(link.SerialWrite(first, &byte, 1), 0);
  EXPECT_EQ(link.SerialBytesWaiting(first), 0);
  ASSERT_TRUE(Open());
  EXPECT_NE(port, first);  // a stale handle never reaches the newer port
}

TEST_F(Com1Link, AVanishedPeerFailsWritesAndEndsReadsInTime) {
  ASSERT_TRUE(Open());
  EXPECT_FALSE(link.PortLost(port));  // a silent line is not a lost one
  ASSERT_TRUE(Com1Peer(link, port).HangUp());
  Sleep(100);  // for the peer to act on it
  EXPECT_TRUE(link.PortLost(port));

  const std::uint8_t byte = 'D';
  EXPECT_EQ(link.SerialWrite(port, &byte, 1), 0);
  EXPECT_EQ(link.SerialBytesWaiting(port), 0);
  // Wine reports such a read as a success with nothing read, a Windows driver of a pulled USB
  // adapter as a failure: either way it must end within its limit and leave the buffer.
  std::array<std::uint8_t, 1> buffer{0x5A};
  const auto began = std::chrono::steady_clock::now();
  link.SerialRead(port, buffer.data(), 1);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
  EXPECT_LE(took.count(), 110 + kSlackMs);
  EXPECT_EQ(buffer[0], 0x5A);

  // The cable back in (the peer's fresh pty): the port opens and works again.
  link.SerialClose(port);
  ASSERT_TRUE(Open());
  EXPECT_FALSE(link.PortLost(port));
  ASSERT_TRUE(Com1Peer(link, port).Echo({'O', 'K'}));
  std::array<std::uint8_t, 2> reply{};
  EXPECT_NE(link.SerialRead(port, reply.data(), 2), 0);
  EXPECT_EQ(reply, (std::array<std::uint8_t, 2>{'O', 'K'}));
}

}  // namespace
}  // namespace trelvin2
