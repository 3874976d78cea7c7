// The invariant checker against hand-played exchanges: a clean update passes, and each way of
// breaking an invariant is named.
#include "tests/support/update_invariants.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/sim/device_session.h"

namespace trelvin2 {
namespace {

using Sends = std::vector<std::string>;

// The tool's side of a successful update, one entry per command.
Sends SuccessfulSends() {
  Sends sends;
  // Only the tool's half of each scripted step is kept; the device's replies come from the model
  // when Played talks to it, so faults added there change the replies but never these sends.
  for (const auto& step : sim::SuccessfulUpdate(8, 0)) sends.push_back(step.first);
  return sends;
}

// A clean success: the success text, no message box and a 5 s update; the sixth value is left
// empty here, where FailedWith sets it.
ToolOutcome Succeeded() { return {kSuccessText, {}, true, 0, 5'000'000, std::nullopt}; }
// A failure with the given status and no box; broken cases that end in failure start from this and
// change single fields.
ToolOutcome FailedWith(const char* status) { return {status, {}, true, 0, 2'000'000, 2'000'000}; }
ToolOutcome NoLoader() {
  // Starts as a plain failure so that only the box and the longer duration set below differ.
  ToolOutcome outcome = FailedWith(kNoLoaderText);
  // Exactly one box with its fixed title and text; the broken cases below clear it or keep it in
  // the wrong phase.
  outcome.message_boxes = {{kNoLoaderBoxTitle, kNoLoaderBoxText}};
  outcome.update_duration_us = 31'000'000;
  return outcome;
}

// Plays the tool's sends against the model, each followed by the time its reply needs.
WireRecord Played(const std::vector<std::string>& faults, const Sends& sends) {
  sim::Scenario scenario;
  std::string error;
  // A fault string the parser rejects fails the test here, instead of letting the scenario play
  // without it; the error text is not looked at.
  for (const std::string& fault : faults) EXPECT_TRUE(sim::AddFault(fault, scenario, error));
  sim::DeviceSession session(scenario);
  // Each send is answered by the model before the next goes out, so the transcript interleaves
  // tool and device bytes in order.
  for (const std::string& bytes : sends) session.Talk(bytes);
  // The record pairs the model's transcript with the time one byte takes on the line.
  return {session.model.Transcript(), sim::kByteTimeUs};
}

TEST(UpdateInvariants, AWholeSuccessfulUpdateKeepsThemAll) {
  // JoinViolations gives an empty string only when CheckUpdate named no violation at all.
  EXPECT_EQ(JoinViolations(CheckUpdate(Played({}, SuccessfulSends()), Succeeded())), "");
}

TEST(UpdateInvariants, AStrayByteAfterTheLastWriteDoesNotSpoilAnEarnedSuccess) {
  // The tool reads "W!" and sends "S"; the stray byte is never read.
  EXPECT_EQ(JoinViolations(CheckUpdate(Played({"extra:W#3=x"}, SuccessfulSends()), Succeeded())),
            "");
}

TEST(UpdateInvariants, AFailureThatStopsAtTheRefusalKeepsThemAll) {
  Sends sends = SuccessfulSends();
  // With the fault refusing block 1's B, a tool that stops right after that refusal and reports
  // kUpdateFailedText breaks nothing.
  sends.resize(5);  // D, code, the erase's A and C, block 1's B: refused
  EXPECT_EQ(
      JoinViolations(CheckUpdate(Played({"reply:B#1=B?"}, sends), FailedWith(kUpdateFailedText))),
      "");
}

TEST(UpdateInvariants, APortLostInAnyPhaseEndsWithItsOwnTextAndNoBox) {
  // The cut fault takes the same count as the sends kept, so the line is lost just after the
  // tool's last command in each phase: 1 ends in the wait, 6 in a block.
  for (const std::size_t sent : {1u, 2u, 4u, 6u}) {  // the wait, the code, the erase, a block
    SCOPED_TRACE("commands sent: " + std::to_string(sent));
    Sends sends = SuccessfulSends();
    sends.resize(sent);
    ToolOutcome outcome = FailedWith(kPortLostText);
    // The status text alone is not enough; the outcome must also say the port was lost, and
    // FailedWith leaves the boxes empty, which the test name requires.
    outcome.port_lost = true;
    EXPECT_EQ(JoinViolations(CheckUpdate(Played({"cut=" + std::to_string(sent)}, sends), outcome)),
              "");
  }
}

// Each case starts from the successful sends and outcome; faults change the device's replies, the
// two functions change what the tool did, and expected is looked for as a substring of the joined
// violations.
struct BrokenCase {
  const char* name;
  std::vector<std::string> faults;
  std::function<void(Sends&)> change_sends;  // what the tool sent instead
  std::function<void(ToolOutcome&)> change_outcome;
  const char* expected;  // part of the violation named
};
// Lets gtest print a failing parameter by its name instead of its fields.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenInvariant : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenInvariant, IsNamed) {
  const BrokenCase& c = GetParam();
  Sends sends = SuccessfulSends();
  ToolOutcome outcome = Succeeded();
  // A null function leaves that side as in the successful update.
  if (c.change_sends) c.change_sends(sends);
  if (c.change_outcome) c.change_outcome(outcome);
  const std::string violations = JoinViolations(CheckUpdate(Played(c.faults, sends), outcome));
  // Only requires the named violation to be among those found; other violations in the same record
  // do not fail the case, and the whole list is printed when it is missing.
  EXPECT_NE(violations.find(c.expected), std::string::npos) << violations;
}

// Builds a change_outcome that replaces the whole outcome with a failure of the given status,
// dropping the success's text and duration.
const auto kToFailure = [](const char* status) {
  return [status](ToolOutcome& outcome) { outcome = FailedWith(status); };
};

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInvariant,
    testing::Values(BrokenCase{"SuccessAfterARefusedWrite",
                               {"reply:W#3=W?"},
                               nullptr,
                               nullptr,
                               "success claimed (message shown, \"S\" sent)"},
                    BrokenCase{"SuccessMessageWithoutTheLastAcknowledgement",
                               {"reply:W#3=W?"},
                               [](Sends& s) { s.pop_back(); },
                               nullptr,
                               "success claimed (message shown, no \"S\")"},
                    BrokenCase{"StartByteWithoutSuccessMessage",
                               {},
                               nullptr,
                               kToFailure(kUpdateFailedText),
                               "\"S\" went out but the success message"},
                    BrokenCase{"AddressBeyondTheRecord",
                               {},
                               [](Sends& s) { s[s.size() - 3] = sim::AddressCommand(0x1D58); },
                               nullptr,
                               "block 3's A carries the address 0x1D58"},
                    BrokenCase{"EraseOfAnotherRow",
                               {},
                               [](Sends& s) { s[2] = sim::AddressCommand(0x1D00); },
                               nullptr,
                               "the erase's A carries the address 0x1D00"},
                    BrokenCase{"WriteWithoutAcknowledgedBuffer",
                               {"reply:B#1=B?"},
                               [](Sends& s) { s.resize(7); },
                               kToFailure(kUpdateFailedText),
                               "block 1's A went out after block 1's B was answered \"B?\""},
                    BrokenCase{"EraseAfterRefusedAddress",
                               {"case:A#1"},
                               [](Sends& s) { s.resize(4); },
                               kToFailure(kEraseFailedText),
                               "the erase's C went out after the erase's A was answered \"a!\""},
                    BrokenCase{"SecurityCodeWithoutConnectReply",
                               {"silence"},
                               [](Sends& s) { s.resize(2); },
                               kToFailure(kCodeRefusedText),
                               "the security code went out, but the loader had not answered"},
                    BrokenCase{"NotADBeforeTheLoaderAnswered",
                               {"silence"},
                               [](Sends& s) {
                                 // The second byte is "A" (0x41) where the security code should
                                 // follow "D", and it goes out although the silent loader never
                                 // answered.
                                 s = {"D", "A"};
                               },
                               kToFailure(kNoLoaderText),
                               "byte 2 from the tool is 0x41 where the security code was due"},
                    BrokenCase{"ByteAfterTheCloseRequest",
                               {"silence"},
                               [](Sends& s) {
                                 // Two connect attempts; together with the close request placed
                                 // between them below, the second "D" is the byte that went out
                                 // too late.
                                 s = {"D", "D"};
                               },
                               [](ToolOutcome& o) {
                                 o = NoLoader();
                                 // In microseconds, like the other durations in ToolOutcome.
                                 o.close_request_us = 100'000;  // between the two connect attempts
                               },
                               "byte 0x44 went out after the close request"},
                    BrokenCase{"ConnectFailureWithAnotherMessage",
                               {"silence"},
                               [](Sends& s) { s = {"D"}; },
                               [](ToolOutcome& o) {
                                 o = NoLoader();
                                 // The box stays, so only the status text differs from the fixed
                                 // no-loader message.
                                 o.final_status = kUpdateFailedText;
                               },
                               "not the fixed message of the phase"},
                    BrokenCase{"ConnectFailureWithoutTheMessageBox",
                               {"silence"},
                               [](Sends& s) { s = {"D"}; },
                               [](ToolOutcome& o) {
                                 o = NoLoader();
                                 // Text and duration stay those of the no-loader failure; only the
                                 // box is gone.
                                 o.message_boxes.clear();
                               },
                               "no message box"},
                    BrokenCase{"LostPortBlamedOnTheLoader",
                               {"cut=1"},
                               [](Sends& s) { s = {"D"}; },
                               [](ToolOutcome& o) {
                                 o = NoLoader();
                                 // The no-loader text is kept although the port was lost, so the
                                 // phase's fixed message for a lost port is missing.
                                 o.port_lost = true;
                               },
                               "not the fixed message of the phase"},
                    BrokenCase{"LostPortWithTheMessageBox",
                               {"cut=1"},
                               [](Sends& s) { s = {"D"}; },
                               [](ToolOutcome& o) {
                                 o = NoLoader();
                                 // Now the text is right for a lost port, but the box inherited
                                 // from NoLoader remains.
                                 o.final_status = kPortLostText;
                                 o.port_lost = true;
                               },
                               "an unexpected message box"},
                    BrokenCase{"UpdateBeyondItsTimeLimit",
                               {},
                               nullptr,
                               [](ToolOutcome& o) { o.update_duration_us = kUpdateLimitUs + 1; },
                               "beyond its limit"},
                    BrokenCase{"ProgramThatNeverEnds",
                               {},
                               nullptr,
                               [](ToolOutcome& o) { o.ended = false; },
                               "did not end"},
                    BrokenCase{"ExitStatusOtherThanZero",
                               {},
                               nullptr,
                               [](ToolOutcome& o) { o.exit_status = 1; },
                               "exit status 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
