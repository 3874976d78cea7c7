// Erasing the configuration row: the wire exchange, each refusal with its message, the progress.
#include "loader/erase_step.h"

#include <gtest/gtest.h>

#include "app/main_window_panel.h"
#include "tests/unit/main_window_fixture.h"
#include "ui/program_windows.h"

namespace trelvin2 {
namespace {

// The letter A, then the address's low three bytes, least significant first, as SendAddress writes
// them; the explicit length of 4 keeps the trailing zero byte.
const std::string kSetAddress("A\x40\x1D\x00", 4);

struct EraseCase {
  const char* name;
  std::vector<std::string> replies;  // to "A" with the address, then to "C"
  int result;
  std::string wire;
  const char* message;  // "" when all went well
};
// Makes gtest show the case's name rather than its bytes when a case fails.
void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

class EraseStepTest : public ::testing::Test, protected MainWindowFixture {};

class EraseStepTable : public EraseStepTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseStepTable, SendsTheAddressThenEraseAndReportsTheFirstRefusal) {
  const EraseCase& c = GetParam();
  link.AnswerCommands(c.replies);
  EXPECT_EQ(EraseStep(port, panel), c.result);
  EXPECT_EQ(link.WrittenText(), c.wire);
  // Four bytes on the wire mean the exchange stopped after the address, in two writes; otherwise
  // the erase letter went out as a third write.
  EXPECT_EQ(link.writes.size(), c.wire.size() == 4 ? 2u : 3u);  // letter, address, letter
  const auto* line = toolkit.FindControl(kStatusLine);
  // On success no status text is shown and the text colour stays unset; each refusal shows exactly
  // its one message, in red on the grey line.
  if (c.result == 1) {
    EXPECT_TRUE(toolkit.status_texts.empty());
    EXPECT_EQ(line->text_colour, std::nullopt);
  } else {
    EXPECT_EQ(toolkit.status_texts, std::vector<std::string>{c.message});
    EXPECT_EQ(line->text_colour, kErrorRed);
    EXPECT_EQ(line->background_colour, kStatusGrey);
  }
  // The progress bar is set to 0 and then 34, whether the erase succeeds or is refused.
  EXPECT_EQ(toolkit.FindControl(kProgressBar)->state_history, (std::vector<int>{0, 34}));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, EraseStepTable,
    ::testing::Values(
        EraseCase{"Acknowledged", {"A!", "C!"}, 1, kSetAddress + "C", ""},
        EraseCase{
            "AddressLowerCase", {"a!"}, 0, kSetAddress, "Fehler beim Übermitteln der Adresse"},
        EraseCase{"AddressUnanswered", {""}, 0, kSetAddress, "Fehler beim Übermitteln der Adresse"},
        EraseCase{"AddressShort", {"A"}, 0, kSetAddress, "Fehler beim Übermitteln der Adresse"},
        EraseCase{
            "EraseUnanswered", {"A!", ""}, 0, kSetAddress + "C", "Fehler beim Löschen des Modems"},
        EraseCase{
            "EraseWrong", {"A!", "C?"}, 0, kSetAddress + "C", "Fehler beim Löschen des Modems"},
        // the stray byte opens the reply to "C": "xC"
        EraseCase{"StrayByteAfterAddressAck",
                  {"A!x", "C!"},
                  0,
                  kSetAddress + "C",
                  "Fehler beim Löschen des Modems"}),
    [](const auto& info) { return std::string(info.param.name); });

// The address is acknowledged but C gets no answer: the wait of over 20 ms and then two timed-out
// one-byte reads of about 110 ms each put the end between 240 and 250 ms.
TEST_F(EraseStepTest, SilentEraseIsReportedAfterTheWaitAndTwoTimedOutReads) {
  link.AnswerCommands({"A!"});
  EXPECT_EQ(EraseStep(port, panel), 0);
  EXPECT_GE(clock.NowUs(), 240'000u);
  EXPECT_LT(clock.NowUs(), 250'000u);
}

}  // namespace
}  // namespace trelvin2
