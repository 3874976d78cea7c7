// SerialRead's time limits on a pty: the read-limit contract's table, and what only a pty does
// (a peer that closes its end ends a read at once, as a failure).
#include <gtest/gtest.h>

#include <optional>

#include "serial/posix/posix_serial_link.h"
#include "tests/pty/scripted_peer.h"
#include "tests/support/read_limit_contract.h"

namespace trelvin2 {
namespace {

class PtyLine : public ReadLimitLine {
 public:
  SerialLink& link() override { return link_; }
  PortHandle port() override { return port_; }
  bool Play(const std::vector<PeerEvent>& script) override {
    peer_.emplace(pty_, script);
    return true;
  }

 private:
  PtyPair pty_;
  PosixSerialLink link_{pty_.device_dir(), pty_.lock_dir()};
  PortHandle port_ = pty_.ok() ? link_.SerialOpen("com1:19200,n,8,1", 0, 1024, 1024) : 0;
  std::optional<ScriptedPeer> peer_;  // stops before the pty goes
};

class PtyReadLimits : public ::testing::TestWithParam<ReadLimitCase> {};

TEST_P(PtyReadLimits, EndsWhenTheFirstLimitRunsOut) {
  PtyLine line;
  CheckReadEndsWhenTheFirstLimitRunsOut(line, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, PtyReadLimits, ::testing::ValuesIn(ReadLimitCases()),
                         ReadLimitCaseName);

TEST(PtyReadLimit, OneByteWithNothingArrivingTakes110MsAndLeavesTheBuffer) {
  PtyLine line;
  CheckOneByteWithNothingArriving(line);
}

// Wine reports the read on a line whose peer went as a success with nothing more read, so this
// one is the pty's alone (the COM1 suite checks a vanished peer in its own way). The kernel
// throws away what the line still holds when the peer hangs up: a read that the machine held
// back past the close (once under the sanitizers) gets none of "ab", so the count may be 0.
TEST(PtyReadLimit, PeerClosingEndsTheReadWithAnError) {
  PtyLine line;
  CheckReadEndsWhenTheFirstLimitRunsOut(
      line,
      {"PeerClosingEndsTheReadWithAnError", 10, {{0, "ab"}, {50, "", true}}, 0, 2, 50, 50, 0});
}

}  // namespace
}  // namespace trelvin2
