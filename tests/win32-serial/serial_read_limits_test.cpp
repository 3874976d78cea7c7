// SerialRead's time limits on COM1 under Wine, against the pty peer: the read-limit contract's
// table, the same that the Linux link runs on a pty. Wine counts its limits in whole milliseconds.
#include <gtest/gtest.h>

#include "serial/win32/win32_serial_link.h"
#include "tests/support/read_limit_contract.h"
#include "tests/win32-serial/com1_peer.h"

namespace trelvin2 {
namespace {

class Com1Line : public ReadLimitLine {
 public:
  ~Com1Line() override {
    if (port_ != 0) peer_.Quiet();
  }
  SerialLink& link() override { return link_; }
  PortHandle port() override { return port_; }
  bool Play(const std::vector<PeerEvent>& script) override {
    return script.empty() || peer_.Play(script);
  }
  int rounding_ms() const override { return 1; }

 private:
  Win32SerialLink link_;
  PortHandle port_ = link_.SerialOpen("com1:19200,n,8,1", 0, 1024, 1024);
  Com1Peer peer_{link_, port_};
};

class Com1ReadLimits : public ::testing::TestWithParam<ReadLimitCase> {};

TEST_P(Com1ReadLimits, EndsWhenTheFirstLimitRunsOut) {
  Com1Line line;
  ASSERT_NE(line.port(), 0) << "COM1 does not open: is the pty peer running?";
  CheckReadEndsWhenTheFirstLimitRunsOut(line, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Com1ReadLimits, ::testing::ValuesIn(ReadLimitCases()),
                         ReadLimitCaseName);

TEST(Com1ReadLimit, OneByteWithNothingArrivingTakes110MsAndLeavesTheBuffer) {
  Com1Line line;
  ASSERT_NE(line.port(), 0) << "COM1 does not open: is the pty peer running?";
  CheckOneByteWithNothingArriving(line);
}

}  // namespace
}  // namespace trelvin2
