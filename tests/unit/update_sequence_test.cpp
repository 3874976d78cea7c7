// The run behind the start button: the steps in order, the start byte and the self-ending on
// success, and what each failure leaves in the status line.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/main_window_panel.h"
#include "app/start_button.h"
#include "loader/firmware_image.h"
#include "tests/unit/main_window_fixture.h"
#include "ui/program_windows.h"

namespace trelvin2 {
namespace {

// Microseconds per millisecond, since ArriveInUs takes and NowUs returns microseconds.
constexpr std::uint64_t kMs = 1000;
// Eleven replies that AnswerCommands hands out in order; each failure case below cuts or alters
// this list so the run stops at a chosen reply.
const std::vector<std::string> kEraseAndProgramAcks = {"A!", "C!", "B!", "A!", "W!", "B!",
                                                       "A!", "W!", "B!", "A!", "W!"};

// A device that answers the first connect command, then the security code, then the loader
// commands from a list.
class UpdateSequenceTest : public ::testing::Test, protected MainWindowFixture {
 protected:
  UpdateSequenceTest() {
    program.settings = {5, kProtocol8N1};
    // written.size() counts what has gone out so far, so the checks below pick out single points
    // in the run rather than each write.
    link.on_write = [this](ScriptedLink& l, std::span<const std::uint8_t> bytes) {
      // Only the first D is answered; with answer_connect false, every D stays unanswered and the
      // connect step sees no loader.
      if (l.written.size() == 1 && bytes[0] == 'D' && answer_connect) {
        l.ArriveInUs(50 * kMs, "LD=SB");
      }
      // Entries 2 to 4 are the three code bytes, so the reply waits until the whole code is sent.
      if (l.written.size() == 4) {  // the third code byte
        l.ArriveInUs(5 * kMs, "L!");
        // The loader replies are queued only after the code is accepted, so none can reach the
        // connect step.
        l.AnswerCommands(command_replies);
      }
    };
  }
  // Both fields are read inside on_write during the run, so a test can set them at any point
  // before PressStartButton.
  bool answer_connect = true;
  std::vector<std::string> command_replies = kEraseAndProgramAcks;
};

TEST_F(UpdateSequenceTest, SuccessStartsTheFirmwareAndEndsTheProgramThreeSecondsLater) {
  PressStartButton(program);
  EXPECT_TRUE(toolkit.FindControl(kStartButton)->disabled);
  EXPECT_EQ(toolkit.status_texts,
            (std::vector<std::string>{"Reset oder Neustart am Trelvin 2 durchführen",
                                      "Sicherheits-Code wird übertragen", "Sicherheits-Code OK",
                                      "Lösche Modem", "Schreibe Datenlock von 1D40  bis  1D78",
                                      "Update der Schnittstelle erfogreich beendet"}));
  EXPECT_EQ(Progress(), (std::vector<int>{4000, 3933, 0, 0, 34, 0, 571, 1142, 1713, 4000}));
  // D, three code bytes, the erase (5), three blocks (42), then "S" in a write of its own
  EXPECT_EQ(link.written.size(), 1u + 3 + 5 + 42 + 1);
  EXPECT_EQ(link.writes.back(), std::vector<std::uint8_t>{'S'});
  EXPECT_EQ(toolkit.wait_limits.back(), 3000);  // the success message's wait
  // The success message's wait runs on the virtual clock, so at least 3000 ms pass after the final
  // S before the close request.
  EXPECT_GE(clock.NowUs() - link.written.back().at_us, 3000 * kMs);
  EXPECT_EQ(program.last_event_code, kCloseRequest);
  EXPECT_EQ(toolkit.FindControl(kStatusLine)->text_colour, std::nullopt);
}

TEST_F(UpdateSequenceTest, CursorIsRewoundBeforeTheEraseSoTheBlocksComeFromTheRecord) {
  // Moves the cursor 100 bytes, so a run that did not rewind would send bytes shifted from the
  // image offsets compared below.
  program.image_cursor.Skip(100);  // left anywhere by an earlier reader
  PressStartButton(program);
  const auto image = FirmwareImage();
  const auto wire = link.WrittenBytes();
  // 1 + 3 + 5 + 1 = 10: the first block's data starts at wire offset 10, and its first 8 bytes
  // must equal the image from 0x1D40.
  const std::size_t first_block_data = 1 + 3 + 5 + 1;  // after "D", the code, the erase, "B"
  EXPECT_TRUE(std::equal(image.begin() + 0x1D40, image.begin() + 0x1D48,
                         wire.begin() + static_cast<long>(first_block_data)));
}

struct FailureCase {
  const char* name;
  bool answer_connect;
  std::vector<std::string> command_replies;
  const char* last_status;
  bool red;
  std::size_t message_boxes;
};
// Makes gtest print a case by its name in failure reports.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdateFailureTable : public UpdateSequenceTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailureTable, FailedStepLeavesItsMessageAndTheButtonDisabled) {
  const FailureCase& c = GetParam();
  answer_connect = c.answer_connect;
  command_replies = c.command_replies;
  PressStartButton(program);
  EXPECT_EQ(toolkit.status_texts.back(), c.last_status);
  EXPECT_EQ(toolkit.FindControl(kStatusLine)->text_colour,
            c.red ? std::optional<std::uint32_t>(kErrorRed) : std::nullopt);
  EXPECT_EQ(toolkit.message_boxes.size(), c.message_boxes);
  EXPECT_TRUE(toolkit.FindControl(kStartButton)->disabled);
  // No write may consist of the start byte alone, so the firmware is never started after a
  // failure.
  EXPECT_EQ(std::count(link.writes.begin(), link.writes.end(), std::vector<std::uint8_t>{'S'}), 0);
  EXPECT_NE(Progress().back(), 4000);
  // Zero means no close request was recorded.
  EXPECT_EQ(program.last_event_code, 0);  // the main loop goes on waiting for the close
}

// The name generator uses each case's name, so names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(
    Failures, UpdateFailureTable,
    ::testing::Values(FailureCase{"NoLoader", false, {}, "Der Loader amtwortet nicht", false, 1},
                      FailureCase{"EraseAddressRefused",
                                  true,
                                  {"a!"},
                                  "Fehler beim Löschen der Schnittstellen Daten",
                                  true,
                                  0},
                      FailureCase{"EraseRefused",
                                  true,
                                  {"A!", ""},
                                  "Fehler beim Löschen der Schnittstellen Daten",
                                  true,
                                  0},
                      FailureCase{"FirstBlockRefused",
                                  true,
                                  {"A!", "C!", "B?"},
                                  "Fehler beim Update der Schnittstelle",
                                  true,
                                  0},
                      FailureCase{"SettingsBlockRefused",
                                  true,
                                  {"A!", "C!", "B!", "A!", "W!", "B!", "A!", "W!", "B!", "A!", ""},
                                  "Fehler beim Update der Schnittstelle",
                                  true,
                                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateSequenceTest, SecurityCodeRefusedEndsWithTheConnectStepsOwnMessage) {
  // Replaces the fixture's on_write entirely: every D is answered, and the code is refused with
  // "L?".
  link.on_write = [](ScriptedLink& l, std::span<const std::uint8_t> bytes) {
    if (bytes[0] == 'D') l.ArriveInUs(50 * kMs, "LD=SB");
    if (l.written.size() == 4) l.ArriveInUs(5 * kMs, "L?");
  };
  PressStartButton(program);
  EXPECT_EQ(toolkit.status_texts.back(), "Der Sicherheits-Code wurde nicht akzeptiert");
  // Only D and the three code bytes went out.
  EXPECT_EQ(link.written.size(), 4u);  // nothing after the code
  EXPECT_EQ(program.last_event_code, 0);
}

TEST_F(UpdateSequenceTest, CloseDuringTheConnectWaitEndsTheProgramWithNothingMoreSent) {
  answer_connect = false;
  // The connect step sends D again while unanswered; by the close at 2500 three have gone out, and
  // the close ends the run without a message box.
  toolkit.CloseAt(2500, kMainWindow);
  PressStartButton(program);
  EXPECT_EQ(program.last_event_code, kCloseRequest);
  EXPECT_EQ(link.WrittenText(), "DDD");
  EXPECT_TRUE(toolkit.message_boxes.empty());
  EXPECT_EQ(toolkit.status_texts.back(), "Reset oder Neustart am Trelvin 2 durchführen");
}

}  // namespace
}  // namespace trelvin2
