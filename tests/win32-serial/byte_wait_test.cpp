// SerialWaitForBytes on COM1 under Wine, against the pty peer: the byte-wait contract's table,
// the same that the Linux link runs on a pty and the virtual link on its clock. Wine counts in
// whole milliseconds.
#include <gtest/gtest.h>

#include <chrono>

#include "clock/win32/system_clock.h"
#include "serial/win32/win32_serial_link.h"
#include "tests/support/byte_wait_contract.h"
#include "tests/support/read_limit_contract.h"
#include "tests/win32-serial/com1_peer.h"

namespace trelvin2 {
namespace {

class Com1ByteWaitLine : public ByteWaitLine {
 public:
  ~Com1ByteWaitLine() override {
    if (port_ != 0) peer_.Quiet();
  }
  SerialLink& link() override { return link_; }
  PortHandle port() override { return port_; }
  Clock& clock() override { return clock_; }
  bool Play(const std::vector<PeerEvent>& script) override {
    return script.empty() || peer_.Play(script);
  }
  double NowMs() override {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int rounding_ms() const override { return 1; }
  int slack_ms() const override { return kReadSlackMs; }

 private:
  Win32SerialLink link_;
  SystemClock clock_;
  PortHandle port_ = link_.SerialOpen("com1:19200,n,8,1", 0, 1024, 1024);
  Com1Peer peer_{link_, port_};
};

class Com1ByteWait : public ::testing::TestWithParam<ByteWaitCase> {};

TEST_P(Com1ByteWait, EndsWithTheBytesOrPastTheLimit) {
  Com1ByteWaitLine line;
  ASSERT_NE(line.port(), 0) << "COM1 does not open: is the pty peer running?";
  CheckWaitEndsWithTheBytesOrPastTheLimit(line, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Com1ByteWait, ::testing::ValuesIn(ByteWaitCases()),
                         ByteWaitCaseName);

}  // namespace
}  // namespace trelvin2
