// The window geometry (tests/support/window_geometry_suite.h) read through Win32 under Wine:
// GetWindowRect, GetClientRect, window styles, and fonts as GDI resolved them.
#include <chrono>

#include "tests/support/window_geometry_suite.h"

// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "tests/win32-gui/win32_fixture.h"
#include "text/win32/wide_text.h"

namespace trelvin2 {
namespace {

ProbeRect RectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

class Win32GeometryProbe : public Win32Test, public NativeGeometryProbe {
 protected:
  void SettleWindows() override { Settle(); }

  bool WindowShown(int window) override {
    return toolkit.Window(window) != nullptr && IsWindowVisible(toolkit.Window(window)) != FALSE;
  }
  bool IsPlainTopLevelWindow(int window) override {
    // Not a child of another window, and not a dialog, which Escape would close.
    HWND hwnd = toolkit.Window(window);
    return GetAncestor(hwnd, GA_PARENT) == GetDesktopWindow() && ClassOf(hwnd) != "#32770";
  }
  std::string Title(int window) override { return TextOf(toolkit.Window(window)); }
  bool HasTitleBarAndCloseBox(int window) override {
    return HasStyle(toolkit.Window(window), WS_CAPTION | WS_SYSMENU);
  }
  bool HasMinimiseOrMaximiseBox(int window) override {
    return HasStyle(toolkit.Window(window), WS_MINIMIZEBOX) ||
           HasStyle(toolkit.Window(window), WS_MAXIMIZEBOX);
  }
  // Only a sizing border lets the operator drag the size (a program's SetWindowPos could
  // resize any window).
  bool OperatorCanResize(int window) override {
    return HasStyle(toolkit.Window(window), WS_THICKFRAME);
  }
  int OwnerOf(int window) override {
    HWND owner = GetWindow(toolkit.Window(window), GW_OWNER);
    for (const WindowSpec* spec : kWindowSpecs) {
      if (owner != nullptr && toolkit.Window(spec->number) == owner) return spec->number;
    }
    return -1;
  }
  ProbeRect Frame(int window) override {
    RECT frame{};
    GetWindowRect(toolkit.Window(window), &frame);
    return RectOf(frame);
  }
  ProbeRect Inner(int window) override {
    HWND hwnd = toolkit.Window(window);
    RECT inner{};
    GetClientRect(hwnd, &inner);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&inner), 2);
    return RectOf(inner);
  }
  // The window manager may put a window that was just mapped back where it had it: asked again
  // until it is there, as an operator drags once more, with a bound only a hang reaches.
  void MoveFrameTo(int window, int x, int y) override {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      SetWindowPos(toolkit.Window(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      Settle();
    } while ((Frame(window).x != x || Frame(window).y != y) &&
             std::chrono::steady_clock::now() < give_up);
  }
  void ResizeInnerTo(int window, int width, int height) override {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      // The frame grows by what the inner area lacks.
      const ProbeRect frame = Frame(window);
      const ProbeRect inner = Inner(window);
      SetWindowPos(toolkit.Window(window), nullptr, 0, 0, frame.width + width - inner.width,
                   frame.height + height - inner.height, SWP_NOMOVE | SWP_NOZORDER);
      Settle();
    } while ((Inner(window).width != width || Inner(window).height != height) &&
             std::chrono::steady_clock::now() < give_up);
  }

  std::string NativeClass(int control) override { return ClassOf(toolkit.Control(control)); }
  std::string NativeClassOf(ControlKind kind) override {
    switch (kind) {
      case ControlKind::kButton:
        return "Button";
      case ControlKind::kList:
        return "ComboBox";
      case ControlKind::kProgress:
        return "msctls_progress32";
      case ControlKind::kText:
      case ControlKind::kImage:
      case ControlKind::kFont:
        break;
    }
    return "Static";
  }
  bool ControlShown(int control) override {
    return IsWindowVisible(toolkit.Control(control)) != FALSE;
  }
  bool ControlEnabled(int control) override {
    return IsWindowEnabled(toolkit.Control(control)) != FALSE;
  }
  ProbeRect Place(int control) override { return RectOf(PlaceInWindow(toolkit.Control(control))); }
  // Closed, a list is one line of its font high, not the height asked for its open list.
  std::pair<int, int> ClosedListHeights(int list) override {
    const FontSpec* spec = FindFontSpec(FindControlSpec(list).font);
    const int line = PixelsOfPoints(spec != nullptr ? spec->points : 8);
    return {line + 1, 2 * line + 7};
  }
  ProbeFont Font(int control) override {
    const HFONT font = FontOf(control);
    ProbeFont probe;
    probe.present = font != nullptr;
    if (!probe.present) return probe;
    probe.platform_default = font == toolkit.DefaultFont();
    LOGFONTW asked{};
    GetObjectW(font, sizeof asked, &asked);
    probe.asked_pixels = -asked.lfHeight;
    const ResolvedFont resolved = Resolve(font);
    probe.family = resolved.face;
    probe.em_pixels = resolved.em_pixels;
    probe.weight = resolved.weight;
    probe.fixed_pitch = resolved.fixed_pitch;
    return probe;
  }
  std::set<std::string> FacesFor(const std::string& face) override {
    // Wine's font replacements map the two to these.
    if (face == "Arial") return {"Arial", "Liberation Sans"};
    if (face == "Courier New") return {"Courier New", "Liberation Mono"};
    return {face};
  }
  // Asked as the character height of the size in points; GDI rounds the em square of a scalable
  // font to whole pixels its own way (9 pt: 13, 12 pt: 15 instead of 12 and 16).
  int EmSlackPixels() override { return 1; }
  ProbeAlign Alignment(int control) override {
    const LONG type = GetWindowLongW(toolkit.Control(control), GWL_STYLE) & SS_TYPEMASK;
    if (type == SS_CENTER) return ProbeAlign::kCentred;
    if (type == SS_LEFT) return ProbeAlign::kLeft;
    return ProbeAlign::kOther;
  }
  std::string Text(int control) override { return TextOf(toolkit.Control(control)); }

  bool ChoiceOnly(int list) override {
    return (GetWindowLongW(toolkit.Control(list), GWL_STYLE) & 3) == CBS_DROPDOWNLIST;
  }
  int ItemCount(int list) override {
    return static_cast<int>(SendMessageW(toolkit.Control(list), CB_GETCOUNT, 0, 0));
  }
  ProbeOpenList OpenAndMeasure(int list) override {
    HWND combo = toolkit.Control(list);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Settle();
    ProbeOpenList measured;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(combo, &info)) {
      RECT closed{};
      RECT open{};
      GetWindowRect(combo, &closed);
      GetWindowRect(info.hwndList, &open);
      measured.shown = IsWindowVisible(info.hwndList) != FALSE;
      measured.closed = RectOf(closed);
      measured.open = RectOf(open);
    }
    measured.item_height = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    return measured;
  }

  std::pair<int, int> ProgressRange(int bar) override {
    PBRANGE range{};
    SendMessageW(toolkit.Control(bar), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    return {range.iLow, range.iHigh};
  }
  int ProgressValue(int bar) override {
    return static_cast<int>(SendMessageW(toolkit.Control(bar), PBM_GETPOS, 0, 0));
  }
  // A Win32 progress bar shows no text; smooth, it is one bar rather than blocks.
  bool PlainProgressBar(int bar) override { return HasStyle(toolkit.Control(bar), PBS_SMOOTH); }
  bool SunkenField(int control) override {
    return (GetWindowLongW(toolkit.Control(control), GWL_EXSTYLE) & WS_EX_STATICEDGE) != 0;
  }
  std::pair<int, int> PictureSize(int control) override {
    HWND field = toolkit.Control(control);
    if ((GetWindowLongW(field, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) return {0, 0};
    auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(field, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP size{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof size, &size) == 0) return {0, 0};
    return {size.bmWidth, size.bmHeight};
  }
  // The hint's reason for the small default font: it takes three lines, and its field ends 10
  // pixels below the window's inner edge (y 70 + 50 in a window 110 high), so the third line
  // must end within the window.
  bool TextWrapsWithinTheWindow(int control) override {
    HWND field = toolkit.Control(control);
    const std::wstring text = Utf16(TextOf(field));
    HDC dc = GetDC(field);
    HGDIOBJ old = SelectObject(dc, FontOf(control));
    const ControlSpec spec = FindControlSpec(control);
    RECT box{0, 0, spec.step->width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(field, dc);
    const int window_height = Inner(spec.window).height;
    return box.right <= spec.step->width && box.bottom <= window_height - spec.step->y;
  }
  std::vector<std::uint32_t> PixelsOnScreen(int control) override {
    return Pixels(toolkit.Control(control));
  }

 private:
  HFONT FontOf(int control) {
    return reinterpret_cast<HFONT>(SendMessageW(toolkit.Control(control), WM_GETFONT, 0, 0));
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowGeometry, Win32GeometryProbe);

}  // namespace
}  // namespace trelvin2
