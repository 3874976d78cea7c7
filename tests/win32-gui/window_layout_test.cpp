// What only Win32 does with the windows: owned windows go with their owner, and the layout is
// scaled for a dense display. The geometry itself is the shared suite's (window_geometry_test).
#include "tests/win32-gui/win32_fixture.h"
#include "ui/win32/dpi_scale.h"

namespace trelvin2 {
namespace {

class WindowLayout : public Win32Test {};

TEST_F(WindowLayout, ClosingTheMainWindowTakesTheWindowsItOwns) {
  StartUp(program);
  OpenPortWindow(program.toolkit);
  Settle();
  HWND port = toolkit.Window(kPortWindow);
  toolkit.CloseWindow(kMainWindow);
  EXPECT_FALSE(IsWindow(port));
  EXPECT_EQ(toolkit.Window(kPortWindow), nullptr);
  EXPECT_EQ(toolkit.Control(kPortOkButton), nullptr);
  EXPECT_EQ(toolkit.Control(kStartButton), nullptr);
}

// At 144 dots per inch (150 %) every length and font is half as large again.
class DenseDisplay : public Win32Test {
 protected:
  static constexpr int kDpi = 144;
  DenseDisplay() : Win32Test(kDpi) {}
};

TEST_F(DenseDisplay, LayoutAndFontsAreScaled) {
  StartUp(program);
  Settle();
  const SIZE inner = InnerSize(toolkit.Window(kMainWindow));
  EXPECT_EQ(inner.cx, 738);  // 492 x 1.5
  EXPECT_EQ(inner.cy, 275);  // 183 x 1.5, rounded
  const RECT button = PlaceInWindow(toolkit.Control(kStartButton));
  EXPECT_EQ(button.left, 15);
  EXPECT_EQ(button.top, 150);
  EXPECT_EQ(button.right - button.left, 300);
  EXPECT_EQ(button.bottom - button.top, 45);
  // 11 pt at 144 dpi: 22 pixels.
  const ResolvedFont font = Resolve(
      reinterpret_cast<HFONT>(SendMessageW(toolkit.Control(kStartButton), WM_GETFONT, 0, 0)));
  EXPECT_NEAR(font.em_pixels, FontPixels(11, kDpi), 1);
  // The banner is scaled with the layout.
  auto bitmap = reinterpret_cast<HBITMAP>(
      SendMessageW(toolkit.Control(kBannerControl), STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP size{};
  ASSERT_NE(GetObjectW(bitmap, sizeof size, &size), 0);
  EXPECT_EQ(size.bmWidth, 270);
  EXPECT_EQ(size.bmHeight, 30);
}

}  // namespace
}  // namespace trelvin2
