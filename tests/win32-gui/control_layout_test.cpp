// Every control of the three windows: class, place, font as GDI resolved it, alignment and
// text, as start-up and the two choice steps build them.
#include <set>
#include <string_view>

// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "tests/win32-gui/win32_fixture.h"
#include "ui/win32/dpi_scale.h"
#include "ui/win32/wide_text.h"

namespace trelvin2 {
namespace {

enum class Face { kNone, kDefault, kArial, kCourier };
enum class Align { kNone, kLeft, kCentred };

constexpr int kStandardHeight = -1;  // a closed drop-down list: one line at its standard height

struct ControlCase {
  int number;
  const char* window_class;
  RECT place;  // left, top, right, bottom
  Face face;
  int points;  // 0 with the default font
  bool bold;
  Align align;
  const char* text;
};

// The faces Wine may stand in for the two (its font replacements map them to these).
const std::set<std::string> kArialFaces = {"Arial", "Liberation Sans"};
const std::set<std::string> kCourierFaces = {"Courier New", "Liberation Mono"};

// What a step of the layout table makes on Win32.
ControlCase Expected(const ControlStep& step) {
  ControlCase c{
      step.number,    "Static", {step.x, step.y, step.x + step.width, step.y + step.height},
      Face::kDefault, 0,        false,
      Align::kNone,   step.text};
  switch (step.kind) {
    case ControlKind::kText:
      c.align = (step.flags & kTextCentred) != 0 ? Align::kCentred : Align::kLeft;
      break;
    case ControlKind::kButton:
      c.window_class = "Button";
      break;
    case ControlKind::kList:
      c.window_class = "ComboBox";
      c.place.bottom = kStandardHeight;
      break;
    case ControlKind::kProgress:
      c.window_class = "msctls_progress32";
      break;
    case ControlKind::kImage:
      c.face = Face::kNone;  // a picture has no text
      break;
    case ControlKind::kFont:
      break;
  }
  const int font = FindControlSpec(step.number).font;
  if (const FontSpec* spec = FindFontSpec(font)) {
    c.face = std::string_view(spec->face) == "Arial" ? Face::kArial : Face::kCourier;
    c.points = spec->points;
    c.bold = spec->bold;
  }
  // Start-up gives the version field its text.
  if (step.number == kVersionControl) c.text = "Version 3.00";
  return c;
}

class ControlLayout : public Win32Test {
 protected:
  // Every control of a window, as the layout table has it.
  void CheckWindow(const WindowSpec& window) {
    for (const ControlStep& step : window.steps) {
      if (step.kind != ControlKind::kFont) Check(Expected(step));
    }
  }

  void Check(const ControlCase& c) {
    SCOPED_TRACE(c.number);
    HWND control = toolkit.Control(c.number);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), c.window_class);
    EXPECT_TRUE(IsWindowVisible(control));
    const RECT place = PlaceInWindow(control);
    EXPECT_EQ(place.left, c.place.left);
    EXPECT_EQ(place.top, c.place.top);
    EXPECT_EQ(place.right, c.place.right);
    if (c.place.bottom == kStandardHeight) {
      // Closed, a list is one line of its font high, not the height asked for its open list.
      const int height = place.bottom - place.top;
      EXPECT_GT(height, FontPixels(c.points, 96));
      EXPECT_LT(height, 2 * FontPixels(c.points, 96) + 8);
    } else {
      EXPECT_EQ(place.bottom, c.place.bottom);
    }

    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (c.face != Face::kNone) {
      ASSERT_NE(font, nullptr);
    }
    const int points = c.face == Face::kDefault ? 8 : c.points;
    LOGFONTW asked{};
    GetObjectW(font, sizeof asked, &asked);
    const ResolvedFont resolved = Resolve(font);
    if (c.face == Face::kNone) {
      // A picture has no text.
    } else if (c.face == Face::kDefault) {
      // The platform's GUI font at 8 pt, the size the windows were laid out for.
      EXPECT_EQ(asked.lfHeight, -FontPixels(points, 96));
      EXPECT_NEAR(resolved.em_pixels, FontPixels(points, 96), 1);
      EXPECT_EQ(resolved.weight, FW_NORMAL);
    } else {
      const auto& faces = c.face == Face::kArial ? kArialFaces : kCourierFaces;
      EXPECT_EQ(faces.count(resolved.face), 1u) << resolved.face;
      // Asked as the character height of the size in points; GDI rounds the em square of a
      // scalable font to whole pixels its own way (9 pt: 13, 12 pt: 15 instead of 12 and 16).
      EXPECT_EQ(asked.lfHeight, -FontPixels(points, 96));
      EXPECT_NEAR(resolved.em_pixels, FontPixels(points, 96), 1);
      EXPECT_EQ(resolved.weight, c.bold ? FW_BOLD : FW_NORMAL);
      EXPECT_EQ(resolved.fixed_pitch, c.face == Face::kCourier) << resolved.face;
    }
    if (c.align != Align::kNone) {
      const LONG type = GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK;
      EXPECT_EQ(type, c.align == Align::kCentred ? SS_CENTER : SS_LEFT);
    }
    if (c.text != nullptr) {
      EXPECT_EQ(TextOf(control), c.text);
    }
  }
};

TEST_F(ControlLayout, MainWindow) {
  StartUp(program);
  CheckWindow(kMainWindowSpec);

  HWND bar = toolkit.Control(kProgressBar);
  PBRANGE range{};
  SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, kProgressMaximum);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
  EXPECT_TRUE(HasStyle(bar, PBS_SMOOTH));
  EXPECT_TRUE(IsWindowEnabled(toolkit.Control(kStartButton)));
  EXPECT_NE(GetWindowLongW(toolkit.Control(kStatusLine), GWL_EXSTYLE) & WS_EX_STATICEDGE, 0);
  HWND banner = toolkit.Control(kBannerControl);
  EXPECT_EQ(GetWindowLongW(banner, GWL_STYLE) & SS_TYPEMASK, SS_BITMAP);
  EXPECT_NE(SendMessageW(banner, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
}

TEST_F(ControlLayout, PortWindow) {
  OpenMainAndPortWindows();
  CheckWindow(kPortWindowSpec);
  HWND list = toolkit.Control(kPortList);
  EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
  EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 0);
}

TEST_F(ControlLayout, SettingsWindow) {
  StartUp(program);
  OpenSettingsWindow(program.toolkit);
  CheckWindow(kSettingsWindowSpec);
  for (int list : {kRateList, kFramingList}) {
    EXPECT_EQ(GetWindowLongW(toolkit.Control(list), GWL_STYLE) & 3, CBS_DROPDOWNLIST) << list;
  }
}

TEST_F(ControlLayout, SettingsHintWrapsWithinTheWindow) {
  // The reason for the small default font: the hint takes three lines, and its field ends 10
  // pixels below the window's inner edge (y 70 + 50 in a window 110 high), so the third line
  // must end by pixel 40 of the field.
  StartUp(program);
  OpenSettingsWindow(program.toolkit);
  HWND hint = toolkit.Control(kSettingsHintControl);
  const std::wstring text = Utf16(TextOf(hint));
  HDC dc = GetDC(hint);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hint, WM_GETFONT, 0, 0)));
  const ControlStep& field = *FindControlSpec(kSettingsHintControl).step;
  RECT box{0, 0, field.width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(hint, dc);
  EXPECT_LE(box.right, field.width);
  EXPECT_LE(box.bottom, kSettingsWindowSpec.height - field.y);
}

TEST_F(ControlLayout, OpenListDropsDownBelowItselfShowingItsItems) {
  StartUp(program);
  OpenSettingsWindow(program.toolkit);
  HWND list = toolkit.Control(kRateList);
  for (const char* rate : {"300", "1200", "2400", "4800", "9600"}) {
    toolkit.AddControlItem(kRateList, kAppend, rate);
  }
  Settle();
  SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
  Settle();
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(list, &info));
  RECT closed{};
  RECT open{};
  GetWindowRect(list, &closed);
  GetWindowRect(info.hwndList, &open);
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(open.top, closed.bottom);
  // Asked 30 pixels high, the open list still shows all five items.
  const auto item = static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_GE(open.bottom - open.top, 5 * item);
  SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
}

}  // namespace
}  // namespace trelvin2
