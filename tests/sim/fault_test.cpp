/*
 * Checks the simulator's fault texts and what they do to the device. Each parametrised case parses
 * its faults into a Scenario, walks the steps of a successful update through a DeviceSession and
 * expects only the steps it names to answer differently. The timing tests read the arrival times
 * of the device's bytes from the model's transcript. The text tests check that canonical fault
 * texts read back unchanged and that malformed ones are rejected without touching the scenario.
 */
#include <gtest/gtest.h>

#include <map>

#include "tests/sim/device_session.h"

namespace trelvin2::sim {
namespace {

// Steps of SuccessfulUpdate: 0 "D", 1 code, 2 "A" erase address, 3 "C", then per block
// "B", "A", "W" (4-6, 7-9, 10-12), 13 "S".
struct FaultCase {
  const char* name;
  std::vector<const char*> faults;
  // A step missing from the map expects SuccessfulUpdate's own reply; an empty string expects no
  // reply at all.
  std::map<int, std::string> changed;  // step -> reply; every other step answers as usual
};

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, ChangesExactlyTheRepliesItNames) {
  Scenario scenario;
  std::string error;
  for (const char* fault : GetParam().faults)
    ASSERT_TRUE(AddFault(fault, scenario, error)) << error;
  DeviceSession session(scenario);
  // Baud code 5 and protocol code 1, the same codes the 19200 8E1 choice produces elsewhere.
  const auto steps = SuccessfulUpdate(5, 1);
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    const auto changed = GetParam().changed.find(i);
    const std::string expected =
        changed == GetParam().changed.end() ? steps[i].second : changed->second;
    EXPECT_EQ(session.Talk(steps[i].first), expected) << "step " << i;
  }
}

// Maps every step from `first` through `last` (13, the "S") to silence, for faults after which the
// device answers nothing. For example, AllFrom(10) silences steps 10 to 13.
std::map<int, std::string> AllFrom(int first, int last = 13) {
  std::map<int, std::string> silent;
  for (int i = first; i <= last; ++i) silent[i] = "";
  return silent;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    testing::Values(
        FaultCase{"None", {}, {}},
        FaultCase{"WrongConnectReplyOnce", {"wrong:D#1"}, {{0, "LD=S?"}}},
        FaultCase{
            "WrongCaseEveryAddress", {"case:A"}, {{2, "a!"}, {5, "a!"}, {8, "a!"}, {11, "a!"}}},
        FaultCase{"ShortSecurityReply", {"short:code"}, {{1, "L"}}},
        FaultCase{"LongEraseReply", {"long:C#1"}, {{3, "C!!"}}},
        FaultCase{"SecondBlockWriteRefused", {"reply:W#2=W?"}, {{9, "W?"}}},
        FaultCase{"ThirdBufferReplyWrong", {"wrong:B#3"}, {{10, "B?"}}},
        FaultCase{"ExtraByteAfterFirstAddress", {"extra:A#1=\\x00"}, {{2, std::string("A!\0", 3)}}},
        FaultCase{"LineEndAfterConnectReply", {"crlf"}, {{0, "LD=SB\r\n"}}},
        FaultCase{"NoiseAtReset",
                  {"noise=\\x00\\xFE"},
                  {{0, std::string("\x00\xFE"
                                   "LD=SB",
                                   7)}}},
        FaultCase{"CableCutInTheEraseAddress", {"cut=5"}, AllFrom(2)},
        FaultCase{"CableCutInTheThirdBlockData", {"cut=42"}, AllFrom(10)},
        FaultCase{"LineDeadInTheSecurityCode", {"dead=3"}, AllFrom(1)},
        FaultCase{"Silence", {"silence"}, AllFrom(0)},
        // The refusal of an unknown command "L" is not the security reply "L!".
        FaultCase{"RefusalOfLetterL", {"reply:L=Z?"}, {}},
        FaultCase{"TwoFaultsOnOneReply", {"case:D#1", "extra:D#1=\\r\\n"}, {{0, "ld=sb\r\n"}}}),
    [](const auto& info) { return info.param.name; });

TEST(FaultTest, RefusalOfUnknownLetterLIsKeptApartFromTheSecurityReply) {
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(AddFault("reply:L=Z?", scenario, error)) << error;
  ASSERT_TRUE(AddFault("wrong:code", scenario, error)) << error;
  DeviceSession session(scenario);
  // The "wrong:code" fault leaves the connect reply alone and turns only the security reply into
  // "L?".
  EXPECT_EQ(session.Talk("D"), "LD=SB");
  EXPECT_EQ(session.Talk(SecurityCodeBytes()), "L?");
  // A wrong security reply does not stop the loader, which was unlocked all the same.
  EXPECT_EQ(session.Talk("L"), "Z?");
  // An unknown letter with no fault of its own is refused as the letter followed by "?".
  EXPECT_EQ(session.Talk("Q"), "Q?");
}

// Only device-to-tool bytes, in transcript order.
std::vector<std::uint64_t> ReplyTimes(const DeviceModel& model) {
  std::vector<std::uint64_t> times;
  for (const LineByte& byte : model.Transcript()) {
    if (byte.direction == Direction::kFromDevice) times.push_back(byte.time_us);
  }
  return times;
}

TEST(FaultTimingTest, LateReplyStartsThatMuchLater) {
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(AddFault("late:code=60", scenario, error));
  DeviceSession session(scenario);
  session.Talk("D");
  // The three code bytes are sent at 200 ms and complete at 200 ms + 3 x 521 us.
  EXPECT_EQ(session.Talk(SecurityCodeBytes(), 60'000), "");
  EXPECT_EQ(session.Talk("", 10'000), "L!");
  const auto times = ReplyTimes(session.model);
  ASSERT_EQ(times.size(), 7u);
  // Index 5 is the first byte of "L!", since "LD=SB" fills 0 to 4. It arrives after the first
  // wait, three code bytes, the device's security delay, the 60-ms lateness and one byte time.
  EXPECT_EQ(times[5], kReplyWaitUs + 3 * kByteTimeUs + kSecurityReplyUs + 60'000 + kByteTimeUs);
}

TEST(FaultTimingTest, SplitReplyComesInPiecesWithGaps) {
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(AddFault("split:D=2@300", scenario, error));
  DeviceSession session(scenario);
  EXPECT_EQ(session.Talk("D", 250'000), "LD");
  EXPECT_EQ(session.Talk("", 300'000), "=S");
  EXPECT_EQ(session.Talk("", 300'000), "B");
  const auto times = ReplyTimes(session.model);
  // The "D" has to arrive, the device waits its connect delay, and the "L" then takes one byte
  // time on the line.
  const std::uint64_t first = kByteTimeUs + kConnectReplyUs + kByteTimeUs;
  // Each later byte in a piece comes one 521-µs byte time after the one before, and each new piece
  // starts 300 ms further on. This is why each Talk collects exactly one piece.
  EXPECT_EQ(times, (std::vector<std::uint64_t>{first, first + 521, first + 521 + 300'000 + 521,
                                               first + 2 * 521 + 300'000 + 521,
                                               first + 3 * 521 + 600'000 + 521}));
}

TEST(FaultTimingTest, CutDropsWhatWasStillOnItsWay) {
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(AddFault("cut=1", scenario, error));
  DeviceSession session(scenario);
  EXPECT_EQ(session.Talk("D"), "");
  ASSERT_TRUE(session.model.CutUs().has_value());
  // The cut falls when the first byte has finished arriving.
  EXPECT_EQ(*session.model.CutUs(), kByteTimeUs);
  EXPECT_EQ(session.model.Transcript().size(), 1u);  // the "D", and nothing after the cut
}

TEST(FaultTextTest, CanonicalFormsReadBackAsWritten) {
  for (const char* text : {"reply:W#2=W?", "wrong:D#1", "case:A", "short:code", "long:C#3",
                           "extra:B=\\r\\n", "split:D=2@300", "late:code=60", "wrong:X"}) {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(AddFault(text, scenario, error)) << text << ": " << error;
    ASSERT_EQ(scenario.reply_faults.size(), 1u);
    EXPECT_EQ(FaultText(scenario.reply_faults[0]), text);
  }
}

TEST(FaultTextTest, ScenarioFaults) {
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(AddFault("noise=\\x00ab\\xff", scenario, error));
  ASSERT_TRUE(AddFault("cut=17", scenario, error));
  EXPECT_EQ(scenario.reset_noise, std::string("\x00"
                                              "ab\xff",
                                              4));
  EXPECT_EQ(scenario.cut_after_bytes, 17);
  // "cut" and "dead" set the same count and differ only in this flag. A later fault overwrites the
  // count, here 17 becoming 9.
  EXPECT_FALSE(scenario.cut_keeps_port);
  // The line dead at the device's end: the same cut, the tool's port staying.
  ASSERT_TRUE(AddFault("dead=9", scenario, error));
  EXPECT_EQ(scenario.cut_after_bytes, 9);
  EXPECT_TRUE(scenario.cut_keeps_port);
  ASSERT_TRUE(AddFault("silence", scenario, error));
  // Silence means the device never resets, so it never answers.
  EXPECT_EQ(scenario.reset.kind, ResetKind::kNever);
}

TEST(FaultTextTest, MalformedFaultsAreRejectedAndChangeNothing) {
  for (const char* text :
       {"",          "wrong",    "wrong:",       "wrong:AB",    "wrong:A#0",   "wrong:A#x",
        "wrong:A=1", "late:A",   "late:A=x",     "late:A=",     "split:D=0@5", "split:D=2",
        "reply:W",   "reply:W=", "extra:A=\\x4", "extra:A=\\q", "noise=",      "cut=0",
        "cut=x",     "bogus:A",  "silence2",     "dead=0",      "dead=",       "dead=-1"}) {
    Scenario scenario;
    std::string error;
    EXPECT_FALSE(AddFault(text, scenario, error)) << "'" << text << "'";
    // Every rejection must also explain itself through `error`.
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_TRUE(scenario.reply_faults.empty()) << text;
    EXPECT_EQ(scenario.cut_after_bytes, 0) << text;
    EXPECT_FALSE(scenario.cut_keeps_port) << text;
  }
}

}  // namespace
}  // namespace trelvin2::sim
