// The Toolkit contract, written once and run against every toolkit: Qt (offscreen), Win32 under
// Wine and the memory toolkit the program's tests use, which must be no kinder than the real ones.
//
// Each platform instantiates the suite with a driver: a ::testing::Test with
//   toolkit, program                   the toolkit under test and a DesktopState around it
//   Settle()                           lets the platform show what was done
//   Click(c), ClickTakenIn(c)          the operator's click on a button: still on its way to the
//                                      toolkit, or already taken in by the control
//   ClickLater(c), CloseBoxLater(w)    the same, or the close box, 30 ms into the next wait
//   CloseBox(w)                        the operator uses the window's close box
//   ChooseNextItem(l)                  the operator moves a closed list's choice one down
//   PortsChange(), PortsChangeLater()  the port watch's notice as the platform gives it: now,
//                                      or 30 ms into the next wait
//   NextInput(limit)                   WaitEvent, passing over activations that are the window
//                                      manager's doing (where there is one)
//   NowMs(), kLateSlackMs              the clock the waits run on, and how late a wait may end
//   HasWindow(w), HasControl(c), IsShown(w), IsEnabled(c), ParentOf(c), ControlCount(w)
//   Place(c)                           the control's place in its window's inner area
//   ItemHint(l, i)                     the hint the list shows for its item
//   ShowsFont(c, handle)               the control draws with that font (0: the default one)
//   ShowsBold(c)                       ... and it is bold
//   MessageBoxes()                     the (title, text) of every message box shown
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "data/embedded_data.h"
#include "ui/bmp_check.h"
#include "ui/program_windows.h"

namespace trelvin2 {

struct ControlPlace {
  int x, y, width, height;
  bool operator==(const ControlPlace&) const = default;
};

// The clock the waits of a real toolkit run on: its drivers' NowMs().
inline std::uint64_t SteadyNowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

template <class Driver>
class ToolkitContract : public Driver {
 protected:
  void SetUp() override {
    Driver::SetUp();
    StartUp(this->program);
    OpenPortWindow(this->program.toolkit);
    this->Settle();
  }

  bool WaitedAtMost(std::uint64_t start, int limit_ms) {
    return this->NowMs() - start < static_cast<std::uint64_t>(limit_ms + Driver::kLateSlackMs);
  }
};

TYPED_TEST_SUITE_P(ToolkitContract);

// --- the event wait: one input per call, the close box intercepted, the time limit kept ---

TYPED_TEST_P(ToolkitContract, IdleWaitReturnsNothingAfterItsLimit) {
  for (int limit : {20, 100}) {
    SCOPED_TRACE(limit);
    const std::uint64_t start = this->NowMs();
    EXPECT_EQ(this->NextInput(limit), kNoEvent);
    EXPECT_GE(this->NowMs() - start, static_cast<std::uint64_t>(limit));
    EXPECT_TRUE(this->WaitedAtMost(start, limit));
  }
}

TYPED_TEST_P(ToolkitContract, ZeroLimitPolls) {
  const std::uint64_t start = this->NowMs();
  EXPECT_EQ(this->NextInput(0), kNoEvent);
  EXPECT_TRUE(this->WaitedAtMost(start, 0));
}

TYPED_TEST_P(ToolkitContract, QueuedClickReturnsAtOnceWithItsControl) {
  this->Click(kPortOkButton);
  const std::uint64_t start = this->NowMs();
  EXPECT_EQ(this->NextInput(kNoTimeLimit), kControlActivity);
  EXPECT_TRUE(this->WaitedAtMost(start, 0));
  EXPECT_EQ(this->toolkit.EventControl(), kPortOkButton);
  EXPECT_EQ(this->toolkit.EventWindow(), kPortWindow);
}

TYPED_TEST_P(ToolkitContract, ClickDuringTheWaitEndsIt) {
  // The main window in front, so that the click is all there is to report.
  this->toolkit.ActivateWindow(kMainWindow);
  this->Settle();
  this->ClickLater(kStartButton);
  const std::uint64_t start = this->NowMs();
  EXPECT_EQ(this->NextInput(5000), kControlActivity);
  EXPECT_TRUE(this->WaitedAtMost(start, 30));
  EXPECT_EQ(this->toolkit.EventControl(), kStartButton);
  EXPECT_EQ(this->toolkit.EventWindow(), kMainWindow);
}

// The idle main loop sleeps in such a wait: the input must end it at once, not at a tick.
TYPED_TEST_P(ToolkitContract, UnlimitedWaitEndsOnAnInput) {
  this->CloseBoxLater(kMainWindow);
  const std::uint64_t start = this->NowMs();
  EXPECT_EQ(this->NextInput(kNoTimeLimit), kCloseRequest);
  EXPECT_TRUE(this->WaitedAtMost(start, 30));
  EXPECT_EQ(this->toolkit.EventWindow(), kMainWindow);
}

TYPED_TEST_P(ToolkitContract, InputsThatPiledUpComeOneByOneInOrder) {
  this->Click(kStartButton);
  this->Click(kPortOkButton);
  this->CloseBox(kPortWindow);
  EXPECT_EQ(this->NextInput(100), kControlActivity);
  EXPECT_EQ(this->toolkit.EventControl(), kStartButton);
  EXPECT_EQ(this->NextInput(100), kControlActivity);
  EXPECT_EQ(this->toolkit.EventControl(), kPortOkButton);
  EXPECT_EQ(this->NextInput(100), kCloseRequest);
  EXPECT_EQ(this->toolkit.EventWindow(), kPortWindow);
  EXPECT_EQ(this->NextInput(0), kNoEvent);
}

TYPED_TEST_P(ToolkitContract, CloseBoxIsReportedAndTheWindowStays) {
  for (int window : {kMainWindow, kPortWindow}) {
    SCOPED_TRACE(window);
    this->CloseBox(window);
    EXPECT_EQ(this->NextInput(0), kCloseRequest);
    EXPECT_EQ(this->toolkit.EventWindow(), window);
    this->Settle();
    ASSERT_TRUE(this->HasWindow(window));
    EXPECT_TRUE(this->IsShown(window));
  }
}

TYPED_TEST_P(ToolkitContract, ListSelectionByTheOperatorIsOneControlActivity) {
  for (const char* name : {"com1", "com2", "com3"}) {
    this->toolkit.AddControlItem(kPortList, kAppend, name);
  }
  this->toolkit.SetControlState(kPortList, 0);
  EXPECT_EQ(this->NextInput(0), kNoEvent);  // the program's own selection reports nothing
  this->ChooseNextItem(kPortList);
  EXPECT_EQ(this->NextInput(100), kControlActivity);
  EXPECT_EQ(this->toolkit.EventControl(), kPortList);
  EXPECT_EQ(this->toolkit.GetControlText(kPortList), "com2");
  EXPECT_EQ(this->NextInput(50), kNoEvent);
}

// A plugged adapter wakes the idle wait at once, as an input does, and its notice is one input
// among the others: after the click the toolkit had taken in before it, and once. (A click still
// on its way may come after it: Windows hands out the notice, a sent message, before the inputs
// that wait in the queue.)
TYPED_TEST_P(ToolkitContract, PortNoticeEndsAnUnlimitedWait) {
  this->PortsChangeLater();
  const std::uint64_t start = this->NowMs();
  EXPECT_EQ(this->NextInput(kNoTimeLimit), kPortsChanged);
  EXPECT_TRUE(this->WaitedAtMost(start, 30));
  EXPECT_EQ(this->toolkit.EventWindow(), -1);
}

TYPED_TEST_P(ToolkitContract, PortNoticeTakesItsTurnAmongTheInputs) {
  this->ClickTakenIn(kStartButton);
  this->PortsChange();
  EXPECT_EQ(this->NextInput(100), kControlActivity);
  EXPECT_EQ(this->toolkit.EventControl(), kStartButton);
  EXPECT_EQ(this->NextInput(100), kPortsChanged);
  EXPECT_EQ(this->NextInput(50), kNoEvent);
}

TYPED_TEST_P(ToolkitContract, DisableControlSwitchesTheButton) {
  this->toolkit.DisableControl(kStartButton, 1);
  EXPECT_FALSE(this->IsEnabled(kStartButton));
  this->toolkit.DisableControl(kStartButton, 0);
  EXPECT_TRUE(this->IsEnabled(kStartButton));
}

TYPED_TEST_P(ToolkitContract, ClosedWindowTakesItsInputsAndControlsAlong) {
  // One click already taken in, one still on its way.
  this->ClickTakenIn(kPortOkButton);
  this->Click(kPortOkButton);
  this->toolkit.CloseWindow(kPortWindow);
  EXPECT_FALSE(this->HasWindow(kPortWindow));
  for (int control : {kPortList, kPortCaptionControl, kPortOkButton, kPortMessageControl}) {
    EXPECT_FALSE(this->HasControl(control)) << control;
  }
  // Removing a window is not a close request, and the clicks in it are gone with it.
  EXPECT_EQ(this->NextInput(50), kNoEvent);
  EXPECT_TRUE(this->HasWindow(kMainWindow));
}

TYPED_TEST_P(ToolkitContract, ActivatedWindowIsInTheForeground) {
  this->toolkit.ActivateWindow(kPortWindow);
  this->Settle();
  EXPECT_EQ(this->toolkit.ForegroundWindowNumber(), kPortWindow);
  this->toolkit.ActivateWindow(kMainWindow);
  this->Settle();
  EXPECT_EQ(this->toolkit.ForegroundWindowNumber(), kMainWindow);
  this->toolkit.ReleaseAll();
  EXPECT_EQ(this->toolkit.ForegroundWindowNumber(), -1);
}

// --- controls: lists, progress, texts, fonts, numbers, the message box ---

TYPED_TEST_P(ToolkitContract, ControlsGoIntoTheWindowOpenedLast) {
  EXPECT_EQ(this->ParentOf(kStartButton), kMainWindow);
  EXPECT_EQ(this->ParentOf(kPortOkButton), kPortWindow);
  this->toolkit.CloseWindow(kPortWindow);
  this->toolkit.CreateButton(40, 0, 0, 10, 10, "x");
  EXPECT_EQ(this->ParentOf(40), kMainWindow);
}

TYPED_TEST_P(ToolkitContract, ListStartsWithoutSelectionAndSelectsByIndex) {
  auto& tk = this->toolkit;
  tk.AddControlItem(kPortList, kAppend, "com2");
  tk.AddControlItem(kPortList, kAppend, "com5");
  EXPECT_EQ(tk.GetControlState(kPortList), -1);
  EXPECT_EQ(tk.GetControlText(kPortList), "");
  tk.SetControlState(kPortList, 1);
  EXPECT_EQ(tk.GetControlState(kPortList), 1);
  EXPECT_EQ(tk.GetControlText(kPortList), "com5");
  // An item put before the chosen one leaves the choice on the same item.
  tk.AddControlItem(kPortList, 0, "com1");
  EXPECT_EQ(tk.GetControlState(kPortList), 2);
  EXPECT_EQ(tk.GetControlText(kPortList), "com5");
  tk.SetControlItemHint(kPortList, 2, "/dev/ttyUSB0");
  EXPECT_EQ(this->ItemHint(kPortList, 2), "/dev/ttyUSB0");
  EXPECT_EQ(this->ItemHint(kPortList, 0), "");
  tk.SetControlState(kPortList, 7);  // beyond the items: none
  EXPECT_EQ(tk.GetControlState(kPortList), -1);
  tk.SetControlText(kPortList, "com2");  // a list's text selects that item
  EXPECT_EQ(tk.GetControlState(kPortList), 1);
}

// A port that went is taken out of the list with its hint; the choice stays on its item and goes
// with it, and no other item is chosen in its place.
TYPED_TEST_P(ToolkitContract, RemovedItemTakesItsHintAndItsChoiceAlong) {
  auto& tk = this->toolkit;
  const char* devices[] = {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
  for (int i = 0; i < 3; ++i) {
    tk.AddControlItem(kPortList, kAppend, "com" + std::to_string(i + 1));
    tk.SetControlItemHint(kPortList, i, devices[i]);
  }
  tk.SetControlState(kPortList, 2);
  tk.RemoveControlItem(kPortList, 0);
  EXPECT_EQ(tk.GetControlState(kPortList), 1);
  EXPECT_EQ(tk.GetControlText(kPortList), "com3");
  EXPECT_EQ(this->ItemHint(kPortList, 1), "/dev/ttyUSB1");
  tk.RemoveControlItem(kPortList, 1);
  EXPECT_EQ(tk.GetControlState(kPortList), -1);
  EXPECT_EQ(tk.GetControlText(kPortList), "");
  tk.RemoveControlItem(kPortList, 1);  // beyond the items: nothing
  tk.RemoveControlItem(kStartButton, 0);
  EXPECT_EQ(this->ItemHint(kPortList, 0), "/dev/ttyUSB0");
  tk.SetControlState(kPortList, 0);
  EXPECT_EQ(tk.GetControlText(kPortList), "com2");
  EXPECT_EQ(this->NextInput(0), kNoEvent);  // the program's own change reports nothing
}

TYPED_TEST_P(ToolkitContract, ProgressBarPositionStaysWithinItsRange) {
  const std::pair<int, int> cases[] = {{2000, 2000}, {4000, 4000}, {0, 0}, {5000, 4000}, {-5, 0}};
  for (const auto& [asked, shown] : cases) {
    this->toolkit.SetControlState(kProgressBar, asked);
    EXPECT_EQ(this->toolkit.GetControlState(kProgressBar), shown) << asked;
  }
}

TYPED_TEST_P(ToolkitContract, ReplacedTextIsReadInUtf8) {
  this->toolkit.SetControlText(kStatusLine, "Sicherheits-Code übertragen");
  EXPECT_EQ(this->toolkit.GetControlText(kStatusLine), "Sicherheits-Code übertragen");
  this->toolkit.SetControlText(kStartButton, "Start");
  EXPECT_EQ(this->toolkit.GetControlText(kStartButton), "Start");
}

TYPED_TEST_P(ToolkitContract, UnknownNumbersChangeNothing) {
  auto& tk = this->toolkit;
  constexpr int kNobody = 99;
  tk.SetControlText(kStatusLine, "vorher");
  tk.SetControlText(kNobody, "x");
  tk.SetControlFont(kNobody, tk.FontHandle(kFontArial9));
  tk.DisableControl(kNobody, 1);
  tk.SetControlState(kNobody, 3);
  tk.SetControlColour(kNobody, kColourText, 0xFF);
  tk.AddControlItem(kNobody, kAppend, "x");
  tk.SetControlItemHint(kNobody, 0, "x");
  tk.CloseWindow(kNobody);
  tk.ActivateWindow(kNobody);
  tk.SetControlFont(kStatusLine, 12345);  // no such font
  EXPECT_EQ(tk.GetControlText(kNobody), "");
  EXPECT_EQ(tk.GetControlState(kNobody), 0);
  EXPECT_FALSE(this->HasControl(kNobody));
  EXPECT_TRUE(this->HasWindow(kMainWindow));
  EXPECT_EQ(tk.GetControlText(kStatusLine), "vorher");
  EXPECT_TRUE(this->ShowsFont(kStatusLine, tk.FontHandle(kFontArial9)));
  // A list operation on a control that is not a list does nothing either.
  tk.AddControlItem(kStatusLine, kAppend, "x");
  EXPECT_EQ(tk.GetControlText(kStatusLine), "vorher");
}

TYPED_TEST_P(ToolkitContract, NoWindowNoControl) {
  this->toolkit.ReleaseAll();
  EXPECT_EQ(this->toolkit.CreateButton(5, 0, 0, 10, 10, "x"), 0);
  EXPECT_FALSE(this->HasControl(5));
}

TYPED_TEST_P(ToolkitContract, SameNumberReplacesTheControl) {
  this->toolkit.CloseWindow(kPortWindow);
  const int before = this->ControlCount(kMainWindow);
  this->toolkit.CreateTextField(kStatusLine, 1, 2, 3, 4, "neu", kTextLeft);
  EXPECT_EQ(this->Place(kStatusLine), (ControlPlace{1, 2, 3, 4}));
  EXPECT_EQ(this->toolkit.GetControlText(kStatusLine), "neu");
  EXPECT_EQ(this->ControlCount(kMainWindow), before);
}

TYPED_TEST_P(ToolkitContract, FontsByNumber) {
  auto& tk = this->toolkit;
  const int a = tk.LoadFont(30, "Arial", 9, kFontBold);
  const int b = tk.LoadFont(31, "Arial", 9, 0);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(tk.FontHandle(30), a);
  EXPECT_EQ(tk.FontHandle(32), 0);
  tk.SetControlFont(kStatusLine, a);
  EXPECT_TRUE(this->ShowsFont(kStatusLine, a));
  EXPECT_TRUE(this->ShowsBold(kStatusLine));
  tk.SetControlFont(kStatusLine, 0);  // back to the default GUI font
  EXPECT_TRUE(this->ShowsFont(kStatusLine, 0));
  EXPECT_FALSE(this->ShowsBold(kStatusLine));
  tk.ReleaseAll();
  EXPECT_EQ(tk.FontHandle(30), 0);
}

TYPED_TEST_P(ToolkitContract, InjectedMessageBoxGetsTitleAndText) {
  this->toolkit.ShowMessageBox("Trelvin 2", "Der Loader amtwortet nicht");
  const auto& boxes = this->MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Trelvin 2");
  EXPECT_EQ(boxes[0].second, "Der Loader amtwortet nicht");
}

// --- images from the bytes of a BMP file ---

inline std::vector<std::uint8_t> BannerBytes() {
  const auto banner = BannerBmp();
  return {banner.begin(), banner.end()};
}

TYPED_TEST_P(ToolkitContract, DamagedFilesAreRefused) {
  struct Damage {
    const char* what;
    std::size_t offset;  // a byte to overwrite, or SIZE_MAX for none
    std::uint8_t value;
    std::size_t missing;  // bytes cut from the end
  };
  constexpr std::size_t kNone = SIZE_MAX;
  const Damage cases[] = {
      {"one byte short", kNone, 0, 1},        {"last row short", kNone, 0, 12},
      {"only headers", kNone, 0, 10854 - 54}, {"not BM", 0, 'X', 0},
      {"8 bits per pixel", 28, 8, 0},         {"run-length compressed", 30, 1, 0},
      {"pixel data past the end", 10, 60, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = BannerBytes();
    if (c.offset != kNone) bytes[c.offset] = c.value;
    bytes.resize(bytes.size() - c.missing);
    EXPECT_FALSE(IsWholeUncompressedBmp24(bytes.data(), bytes.size()));
    EXPECT_EQ(this->toolkit.ImageFromMemory(kBannerImage, bytes.data(), bytes.size()), 0);
  }
  EXPECT_EQ(this->toolkit.ImageFromMemory(kBannerImage, nullptr, 0), 0);
}

TYPED_TEST_P(ToolkitContract, TopDownRowsAreAccepted) {
  std::vector<std::uint8_t> bytes = BannerBytes();
  const std::int32_t top_down = -20;
  std::memcpy(bytes.data() + 22, &top_down, sizeof top_down);  // little-endian height
  EXPECT_NE(this->toolkit.ImageFromMemory(kBannerImage, bytes.data(), bytes.size()), 0);
}

REGISTER_TYPED_TEST_SUITE_P(
    ToolkitContract, DamagedFilesAreRefused, TopDownRowsAreAccepted,
    IdleWaitReturnsNothingAfterItsLimit, ZeroLimitPolls, QueuedClickReturnsAtOnceWithItsControl,
    ClickDuringTheWaitEndsIt, UnlimitedWaitEndsOnAnInput, InputsThatPiledUpComeOneByOneInOrder,
    CloseBoxIsReportedAndTheWindowStays, ListSelectionByTheOperatorIsOneControlActivity,
    DisableControlSwitchesTheButton, ClosedWindowTakesItsInputsAndControlsAlong,
    ActivatedWindowIsInTheForeground, ControlsGoIntoTheWindowOpenedLast,
    ListStartsWithoutSelectionAndSelectsByIndex, RemovedItemTakesItsHintAndItsChoiceAlong,
    PortNoticeEndsAnUnlimitedWait, PortNoticeTakesItsTurnAmongTheInputs,
    ProgressBarPositionStaysWithinItsRange, ReplacedTextIsReadInUtf8, UnknownNumbersChangeNothing,
    NoWindowNoControl, SameNumberReplacesTheControl, FontsByNumber,
    InjectedMessageBoxGetsTitleAndText);

}  // namespace trelvin2
