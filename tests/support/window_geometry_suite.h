// The window geometry, written once and run against each real toolkit: the three windows' titles,
// frames, sizes and places, and every control's kind, place, font, alignment and text, as
// start-up and the two choice steps build them from the layout table; and that a change of a
// control reaches the screen without the window being serviced.
//
// Each platform instantiates the suite with its fixture: a ::testing::Test that is also a
// NativeGeometryProbe (tests/support/native_geometry_probe.h), with
//   toolkit, program    the toolkit under test and a DesktopState around it
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "app/program_run.h"
#include "loader/progress_bar.h"
#include "tests/support/native_geometry_probe.h"
#include "ui/program_windows.h"
#include "ui/window_layout.h"

namespace trelvin2 {

// A font's character height in pixels at the layout's 96 dots per inch.
constexpr int PixelsOfPoints(int points) { return (points * 96 + 36) / 72; }

template <class Fixture>
class WindowGeometry : public Fixture {
 protected:
  static constexpr std::chrono::seconds kPlacementHang{10};  // only a hang takes this long

  // A window without the sizing border keeps its size.
  static bool IsFixed(const WindowSpec& spec) {
    return (spec.flags & kWindowSizable) != kWindowSizable;
  }

  // Every window as the program shows it: the main window, the port window over it, or the
  // settings window over the main window.
  void OpenAsProgramDoes(int number) {
    StartUp(this->program);
    if (number == kPortWindow) OpenPortWindow(this->program.toolkit);
    if (number == kSettingsWindow) OpenSettingsWindow(this->program.toolkit);
    this->SettleWindows();
  }

  // The frame once the platform has placed the window where placed() accepts it, or as it is
  // when only a window that never gets there could still be waiting. A window manager may report
  // a new or a moved window's place late (Wine's windows under openbox do); a fixed wait for it
  // would be a schedule.
  template <class Placed>
  ProbeRect FrameWhen(int window, Placed placed) {
    const auto give_up = std::chrono::steady_clock::now() + kPlacementHang;
    ProbeRect frame = this->Frame(window);
    while (!placed(frame) && std::chrono::steady_clock::now() < give_up) {
      this->SettleWindows();
      frame = this->Frame(window);
    }
    return frame;
  }
  ProbeRect FrameWhenAt(int window, int x, int y) {
    return FrameWhen(window,
                     [x, y](const ProbeRect& frame) { return frame.x == x && frame.y == y; });
  }

  // Every control of a window, as the layout table has it.
  void CheckControls(const WindowSpec& window) {
    for (const ControlStep& step : window.steps) {
      if (step.kind != ControlKind::kFont) CheckControl(step);
    }
  }

  void CheckControl(const ControlStep& step) {
    SCOPED_TRACE(step.number);
    EXPECT_EQ(this->NativeClass(step.number), this->NativeClassOf(step.kind));
    EXPECT_TRUE(this->ControlShown(step.number));
    const ProbeRect place = this->Place(step.number);
    EXPECT_EQ(place.x, step.x);
    EXPECT_EQ(place.y, step.y);
    EXPECT_EQ(place.width, step.width);
    if (step.kind == ControlKind::kList) {
      const auto [lowest, highest] = this->ClosedListHeights(step.number);
      EXPECT_GE(place.height, lowest);
      EXPECT_LE(place.height, highest);
    } else {
      EXPECT_EQ(place.height, step.height);
    }
    CheckFont(step);
    if (step.kind == ControlKind::kText) {
      const bool centred = (step.flags & kTextCentred) != 0;
      EXPECT_EQ(this->Alignment(step.number), centred ? ProbeAlign::kCentred : ProbeAlign::kLeft);
    }
    // Start-up gives the version field its text.
    const char* text = step.number == kVersionControl ? "Version 3.00" : step.text;
    if (text != nullptr) {
      EXPECT_EQ(this->Text(step.number), text);
    }
  }

  void CheckFont(const ControlStep& step) {
    const ProbeFont font = this->Font(step.number);
    const FontSpec* spec = FindFontSpec(FindControlSpec(step.number).font);
    if (step.kind == ControlKind::kImage) {
      // A picture has no text; a platform that gives it a font gives it the default one.
      if (font.present) {
        EXPECT_TRUE(font.platform_default);
      }
      return;
    }
    ASSERT_TRUE(font.present);
    if (spec == nullptr) {
      // The platform's GUI font, at the 8 pt the windows are laid out for.
      constexpr int kDefaultFontPoints = 8;
      EXPECT_TRUE(font.platform_default);
      EXPECT_EQ(font.asked_pixels, PixelsOfPoints(kDefaultFontPoints));
      EXPECT_LE(std::abs(font.em_pixels - PixelsOfPoints(kDefaultFontPoints)),
                this->EmSlackPixels());
      EXPECT_EQ(font.weight, kRegularWeight);
      return;
    }
    EXPECT_FALSE(font.platform_default);
    EXPECT_EQ(this->FacesFor(spec->face).count(font.family), 1u) << font.family;
    EXPECT_EQ(font.asked_pixels, PixelsOfPoints(spec->points));
    EXPECT_LE(std::abs(font.em_pixels - PixelsOfPoints(spec->points)), this->EmSlackPixels())
        << font.em_pixels;
    EXPECT_EQ(font.weight, spec->bold ? kBoldWeight : kRegularWeight);
    EXPECT_EQ(font.fixed_pitch, std::string_view(spec->face) == "Courier New") << font.family;
  }
};

TYPED_TEST_SUITE_P(WindowGeometry);

// --- the windows ---

TYPED_TEST_P(WindowGeometry, TitleFrameAndInnerSize) {
  for (const WindowSpec* spec : kWindowSpecs) {
    const WindowSpec& c = *spec;
    SCOPED_TRACE(c.title);
    this->toolkit.ReleaseAll();
    this->OpenAsProgramDoes(c.number);
    ASSERT_TRUE(this->WindowShown(c.number));
    EXPECT_TRUE(this->IsPlainTopLevelWindow(c.number));
    EXPECT_EQ(this->Title(c.number), c.title);
    const ProbeRect inner = this->Inner(c.number);
    EXPECT_EQ(inner.width, c.width);
    EXPECT_EQ(inner.height, c.height);
    EXPECT_TRUE(this->HasTitleBarAndCloseBox(c.number));
    EXPECT_FALSE(this->HasMinimiseOrMaximiseBox(c.number));
    EXPECT_EQ(this->OperatorCanResize(c.number), !this->IsFixed(c));
    // Whatever was tried, the window keeps the size the layout gives it.
    EXPECT_EQ(this->Inner(c.number).width, c.width);
    EXPECT_EQ(this->Inner(c.number).height, c.height);
  }
}

TYPED_TEST_P(WindowGeometry, MainWindowFrameStandsWhereAsked) {
  this->OpenAsProgramDoes(kMainWindow);
  const ProbeRect frame = this->FrameWhenAt(kMainWindow, kMainWindowSpec.x, kMainWindowSpec.y);
  EXPECT_EQ(frame.x, kMainWindowSpec.x);
  EXPECT_EQ(frame.y, kMainWindowSpec.y);
}

TYPED_TEST_P(WindowGeometry, PortAndSettingsWindowsAreCentredOverAndOwnedByTheMainWindow) {
  for (int number : {kPortWindow, kSettingsWindow}) {
    SCOPED_TRACE(number);
    this->toolkit.ReleaseAll();
    this->OpenAsProgramDoes(number);
    ASSERT_TRUE(this->WindowShown(number));
    const ProbeRect main = this->Frame(kMainWindow);
    const auto offset = [&main](const ProbeRect& window) {
      return std::make_pair((window.x + window.right()) / 2 - (main.x + main.right()) / 2,
                            (window.y + window.bottom()) / 2 - (main.y + main.bottom()) / 2);
    };
    const auto [dx, dy] = offset(this->FrameWhen(number, [&offset](const ProbeRect& window) {
      const auto [x, y] = offset(window);
      return std::abs(x) + std::abs(y) <= 2;
    }));
    EXPECT_LE(std::abs(dx) + std::abs(dy), 2) << dx << "," << dy;
    // Owned: it stays in front of the main window and leaves no button of its own.
    EXPECT_EQ(this->OwnerOf(number), kMainWindow);
    EXPECT_EQ(this->OwnerOf(kMainWindow), -1);
  }
}

TYPED_TEST_P(WindowGeometry, CentredOverWhicheverPlaceTheMainWindowHas) {
  StartUp(this->program);
  this->MoveFrameTo(kMainWindow, 10, 20);
  this->SettleWindows();
  OpenPortWindow(this->program.toolkit);
  const ProbeRect main = this->Frame(kMainWindow);
  const ProbeRect size = this->Frame(kPortWindow);
  const int x = 10 + (main.width - size.width) / 2;
  const int y = 20 + (main.height - size.height) / 2;
  const ProbeRect port = this->FrameWhenAt(kPortWindow, x, y);
  EXPECT_EQ(main.x, 10);
  EXPECT_EQ(main.y, 20);
  EXPECT_EQ(port.x, x);
  EXPECT_EQ(port.y, y);
}

TYPED_TEST_P(WindowGeometry, CentredWindowWithNothingToCentreOverUsesItsOwnPlace) {
  const WindowSpec& port = kPortWindowSpec;
  this->toolkit.OpenWindow(port.number, port.x, port.y, port.width, port.height, port.title,
                           port.flags);
  const ProbeRect frame = this->FrameWhenAt(kPortWindow, port.x, port.y);
  EXPECT_EQ(frame.x, port.x);
  EXPECT_EQ(frame.y, port.y);
  EXPECT_EQ(this->OwnerOf(kPortWindow), -1);
}

TYPED_TEST_P(WindowGeometry, ResizingMovesNothingInside) {
  this->OpenAsProgramDoes(kMainWindow);
  this->ResizeInnerTo(kMainWindow, 600, 300);
  this->SettleWindows();
  EXPECT_EQ(this->Inner(kMainWindow).width, 600);
  EXPECT_EQ(this->Inner(kMainWindow).height, 300);
  const ControlStep& start = *FindControlSpec(kStartButton).step;
  EXPECT_EQ(this->Place(kStartButton), (ProbeRect{start.x, start.y, start.width, start.height}));
}

// --- the controls ---

TYPED_TEST_P(WindowGeometry, MainWindowControls) {
  StartUp(this->program);
  this->CheckControls(kMainWindowSpec);
  EXPECT_EQ(this->ProgressRange(kProgressBar), std::make_pair(0, kProgressMaximum));
  EXPECT_EQ(this->ProgressValue(kProgressBar), 0);
  EXPECT_TRUE(this->PlainProgressBar(kProgressBar));
  EXPECT_TRUE(this->ControlEnabled(kStartButton));
  EXPECT_TRUE(this->SunkenField(kStatusLine));
  // The banner, loaded by start-up, fills its field.
  EXPECT_NE(this->program.banner_image, 0);
  const ControlStep& banner = *FindControlSpec(kBannerControl).step;
  EXPECT_EQ(this->PictureSize(kBannerControl), std::make_pair(banner.width, banner.height));
}

TYPED_TEST_P(WindowGeometry, PortWindowControls) {
  StartUp(this->program);
  OpenPortWindow(this->program.toolkit);
  this->CheckControls(kPortWindowSpec);
  EXPECT_TRUE(this->ChoiceOnly(kPortList));
  EXPECT_EQ(this->ItemCount(kPortList), 0);
}

TYPED_TEST_P(WindowGeometry, SettingsWindowControls) {
  StartUp(this->program);
  OpenSettingsWindow(this->program.toolkit);
  this->CheckControls(kSettingsWindowSpec);
  for (int list : {kRateList, kFramingList}) {
    EXPECT_TRUE(this->ChoiceOnly(list)) << list;
  }
  // The long hint wraps within its field instead of running past the window's edge.
  EXPECT_TRUE(this->TextWrapsWithinTheWindow(kSettingsHintControl));
}

TYPED_TEST_P(WindowGeometry, OpenListDropsDownBelowItselfShowingItsItems) {
  StartUp(this->program);
  OpenSettingsWindow(this->program.toolkit);
  for (const char* rate : {"300", "1200", "2400", "4800", "9600"}) {
    this->toolkit.AddControlItem(kRateList, kAppend, rate);
  }
  // A chosen item further down must not pull the open list up over the field.
  this->toolkit.SetControlState(kRateList, 2);
  this->SettleWindows();
  const ProbeOpenList list = this->OpenAndMeasure(kRateList);
  EXPECT_TRUE(list.shown);
  EXPECT_EQ(list.open.y, list.closed.bottom());
  // Asked 30 pixels high, the open list still shows all five items.
  EXPECT_GE(list.open.height, 5 * list.item_height);
}

// --- drawing while the thread is busy ---

TYPED_TEST_P(WindowGeometry, ChangesAreDrawnWithoutServicingTheWindow) {
  StartUp(this->program);
  this->SettleWindows();
  this->toolkit.SetControlColour(kStatusLine, kColourBackground, Rgb(207, 207, 207));
  this->SettleWindows();
  struct Change {
    const char* what;
    int control;
    std::function<void()> apply;
  };
  auto& tk = this->toolkit;
  const Change changes[] = {
      {"text", kStatusLine, [&tk] { tk.SetControlText(kStatusLine, "Lösche Modem"); }},
      {"colour", kStatusLine,
       [&tk] { tk.SetControlColour(kStatusLine, kColourText, Rgb(255, 0, 0)); }},
      {"progress", kProgressBar, [&tk] { tk.SetControlState(kProgressBar, 2000); }},
      {"full progress", kProgressBar,
       [&tk] { tk.SetControlState(kProgressBar, kProgressMaximum); }},
      {"disabled", kStartButton, [&tk] { tk.DisableControl(kStartButton, 1); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    const auto before = this->PixelsOnScreen(change.control);
    change.apply();
    EXPECT_NE(this->PixelsOnScreen(change.control), before);
  }
}

REGISTER_TYPED_TEST_SUITE_P(WindowGeometry, TitleFrameAndInnerSize, MainWindowFrameStandsWhereAsked,
                            PortAndSettingsWindowsAreCentredOverAndOwnedByTheMainWindow,
                            CentredOverWhicheverPlaceTheMainWindowHas,
                            CentredWindowWithNothingToCentreOverUsesItsOwnPlace,
                            ResizingMovesNothingInside, MainWindowControls, PortWindowControls,
                            SettingsWindowControls, OpenListDropsDownBelowItselfShowingItsItems,
                            ChangesAreDrawnWithoutServicingTheWindow);

}  // namespace trelvin2
