// The port goes away in the middle of an update (a USB adapter pulled: the simulated cable cut,
// after which the link reports the port lost). Whatever the phase, the operator is told that
// the port was lost, in red as for a failed step, and nothing blames the loader: no "Der Loader
// amtwortet nicht", no message box, which on the desktop is modal and would hold the close box
// until its OK. The program then waits in its main loop, and the close box ends it at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/main_window_panel.h"
#include "tests/scenario/scenario_setup.h"
#include "tests/support/desktop_run_harness.h"
#include "tests/support/update_invariants.h"

namespace trelvin2 {
namespace {

// The connect wait looks at the port after each attempt: a little over a second at most.
constexpr std::uint64_t kLongestAttemptMs = 1100;
// The main loop waits for input without a limit, so the close box's request ends it as it
// comes; the close falls on the whole millisecond after the program went idle, and ending the
// program costs a few calls.
constexpr std::uint64_t kAtOnceUs = 2000;

struct LostCase {
  const char* name;
  int cut_after;           // the tool's bytes that reached the device before the cut
  const char* phase_text;  // the status text of the phase the cut hit
};
void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

class LostPort : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostPort, SaysThePortWasLostInRedAndTheCloseBoxEndsTheProgramAtOnce) {
  const LostCase& c = GetParam();
  sim::Scenario scenario;
  scenario.cut_after_bytes = c.cut_after;
  DesktopRunHarness harness(scenario);
  EXPECT_EQ(harness.Run(), 0);
  EXPECT_FALSE(harness.gave_up);

  const auto window = harness.MainWindowAtEnd();
  EXPECT_EQ(window.status, kPortLostText);
  EXPECT_EQ(window.text_colour, std::optional(kErrorRed));
  EXPECT_EQ(window.background_colour, kStatusGrey);
  EXPECT_TRUE(window.start_disabled);
  EXPECT_TRUE(harness.toolkit.message_boxes.empty());
  const auto texts = harness.StatusTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), kNoLoaderText), 0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), c.phase_text), texts.end());
  EXPECT_EQ(static_cast<int>(harness.SentBytes().size()), c.cut_after);  // nothing more went out

  // The update ended within an attempt of the cut, and the operator's close (kOperatorReadsMs
  // after the program went idle) ended the program at once.
  ASSERT_TRUE(harness.device.CutUs().has_value());
  ASSERT_TRUE(harness.idle_after_update_us.has_value());
  EXPECT_LE(*harness.idle_after_update_us, *harness.device.CutUs() + kLongestAttemptMs * kUsPerMs);
  const std::uint64_t close_us =
      *harness.idle_after_update_us + DesktopRunHarness::kOperatorReadsMs * kUsPerMs;
  EXPECT_GE(harness.ended_us, close_us);
  EXPECT_LE(harness.ended_us, close_us + kAtOnceUs);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, LostPort,
    ::testing::Values(LostCase{"InTheWaitForTheLoader", 1,
                               "Reset oder Neustart am Trelvin 2 durchführen"},
                      LostCase{"InTheSecurityCode", 3, "Sicherheits-Code wird übertragen"},
                      LostCase{"InTheErase", 6, "Lösche Modem"},
                      LostCase{"InTheProgramming", 23, "Schreibe Datenlock von 1D40  bis  1D78"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
