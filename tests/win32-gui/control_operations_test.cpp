// What only Win32 shows of changed controls: the progress range, the paint colours, UTF-16
// texts, a replaced control destroyed, the real message box, and the banner's pixels. Immediate
// drawing is the shared suite's (window_geometry_test).
#include <algorithm>
#include <cstring>
#include <functional>

#include "data/embedded_data.h"
// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "tests/win32-gui/win32_fixture.h"

namespace trelvin2 {
namespace {

class ControlOperations : public Win32Test {
 protected:
  void SetUp() override { StartUp(program); }

  // The colours the status line's window procedure gives the field to paint with.
  struct Painted {
    COLORREF text;
    COLORREF background;
    COLORREF brush;
  };
  Painted PaintColours(int control) {
    HWND field = toolkit.Control(control);
    HDC dc = GetDC(field);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(field), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(field)));
    LOGBRUSH logical{};
    GetObjectW(brush, sizeof logical, &logical);
    const Painted painted{GetTextColor(dc), GetBkColor(dc), logical.lbColor};
    ReleaseDC(field, dc);
    return painted;
  }
};

// The contract has the position kept within the range; here the range stays as it was.
TEST_F(ControlOperations, ProgressBarRangeStaysBeyondItsEnds) {
  for (int asked : {5000, -5}) {
    toolkit.SetControlState(kProgressBar, asked);
    PBRANGE range{};
    SendMessageW(toolkit.Control(kProgressBar), PBM_GETRANGE, FALSE,
                 reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0) << asked;
    EXPECT_EQ(range.iHigh, kProgressMaximum) << asked;
  }
}

TEST_F(ControlOperations, ColoursAreWhatTheFieldPaintsWith) {
  const Painted plain = PaintColours(kStatusLine);
  EXPECT_EQ(plain.text, GetSysColor(COLOR_WINDOWTEXT));
  toolkit.SetControlColour(kStatusLine, kColourText, Rgb(255, 0, 0));
  toolkit.SetControlColour(kStatusLine, kColourBackground, Rgb(0x11, 0x22, 0x33));
  const Painted painted = PaintColours(kStatusLine);
  EXPECT_EQ(painted.text, RGB(255, 0, 0));
  EXPECT_EQ(painted.background, RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(painted.brush, RGB(0x11, 0x22, 0x33));
}

TEST_F(ControlOperations, TextReachesTheControlInUtf16) {
  toolkit.SetControlText(kStatusLine, "Sicherheits-Code übertragen");
  EXPECT_EQ(TextOf(toolkit.Control(kStatusLine)), "Sicherheits-Code übertragen");
}

TEST_F(ControlOperations, SameNumberDestroysTheOldControl) {
  HWND old = toolkit.Control(kStatusLine);
  toolkit.CreateTextField(kStatusLine, 1, 2, 3, 4, "neu", kTextLeft);
  EXPECT_FALSE(IsWindow(old));
}

// What the timer below saw of the real message box.
struct SeenBox {
  std::string text;
  int buttons = 0;
  bool main_enabled = true;
};
SeenBox seen_box;
HWND seen_main = nullptr;

BOOL CALLBACK CountButton(HWND child, LPARAM count) {
  if (ClassOf(child) == "Button") ++*reinterpret_cast<int*>(count);
  return TRUE;
}

BOOL CALLBACK ReadStatic(HWND child, LPARAM text) {
  if (ClassOf(child) == "Static" && !TextOf(child).empty()) {
    *reinterpret_cast<std::string*>(text) = TextOf(child);
  }
  return TRUE;
}

void CALLBACK AnswerTheBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowW(L"#32770", L"Fehler");
  if (box == nullptr) return;  // not up yet: the timer comes again
  KillTimer(nullptr, id);
  EnumChildWindows(box, &ReadStatic, reinterpret_cast<LPARAM>(&seen_box.text));
  EnumChildWindows(box, &CountButton, reinterpret_cast<LPARAM>(&seen_box.buttons));
  seen_box.main_enabled = IsWindowEnabled(seen_main) != FALSE;
  // The close box of a window behind the modal box is not queued for later.
  SendMessageW(seen_main, WM_CLOSE, 0, 0);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST(ModalBox, RealOneIsModalWithOneOkButton) {
  Win32Toolkit real(GetModuleHandleW(nullptr));
  for (const WindowSpec* w : {&kMainWindowSpec, &kPortWindowSpec}) {
    real.OpenWindow(w->number, w->x, w->y, w->width, w->height, w->title, w->flags);
  }
  seen_box = {};
  seen_main = real.Window(kMainWindow);
  SetTimer(nullptr, 0, 50, &AnswerTheBox);
  real.ShowMessageBox("Fehler", "Übertragung");
  EXPECT_EQ(seen_box.text, "Übertragung");
  EXPECT_EQ(seen_box.buttons, 1);
  EXPECT_FALSE(seen_box.main_enabled);
  EXPECT_TRUE(IsWindowEnabled(real.Window(kMainWindow)));
  // The close request sent while the box showed is not delivered later. (The window manager may
  // move the activation about meanwhile; that is another event.)
  for (int event = real.WaitEvent(50); event != kNoEvent; event = real.WaitEvent(50)) {
    EXPECT_NE(event, kCloseRequest);
  }
}

// Refused and accepted BMP files are the Toolkit contract's.
using Images = Win32Test;

TEST_F(Images, BannerLoadsAndShowsInTheMainWindow) {
  StartUp(program);
  EXPECT_NE(program.banner_image, 0);
  auto bitmap = reinterpret_cast<HBITMAP>(
      SendMessageW(toolkit.Control(kBannerControl), STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP size{};
  ASSERT_NE(GetObjectW(bitmap, sizeof size, &size), 0);
  EXPECT_EQ(size.bmWidth, 180);
  EXPECT_EQ(size.bmHeight, 20);
  // The field shows the picture: its first pixel row is not the window's face colour only.
  Settle();
  const auto pixels = Pixels(toolkit.Control(kBannerControl));
  const auto face = pixels.front();
  EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [face](auto p) { return p != face; }));
}

}  // namespace
}  // namespace trelvin2
