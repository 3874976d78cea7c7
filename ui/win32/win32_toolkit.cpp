#include "ui/win32/win32_toolkit.h"

#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <cassert>
#include <chrono>

#include "text/win32/wide_text.h"
#include "ui/win32/bitmap_from_bmp.h"
#include "ui/win32/dpi_scale.h"
#include "ui/win32/toolkit_parts.h"
#include "ui/win32/window_placement.h"

namespace trelvin2 {
namespace {

constexpr wchar_t kWindowClass[] = L"Trelvin2Window";
constexpr int kAppIconId = 1;  // the icon of app/win32/trelvin2-rs232.rc

// The OpenWindow flags are window styles: 0xCC0000 is WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
// 0xC80000 the same without the sizing border. Nothing else is taken from them, so no window
// ever gets a minimise or maximise box.
constexpr DWORD kWindowStyles = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
static_assert(kWindowSizable == (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME));
static_assert(kWindowFixed == (WS_CAPTION | WS_SYSMENU));
// The text field flags are the STATIC style SS_CENTER and the extended style WS_EX_STATICEDGE.
static_assert(kTextCentred == SS_CENTER);
static_assert(kTextSunken == WS_EX_STATICEDGE);
static_assert(kProgressSmooth == PBS_SMOOTH);

// Windows desktops lay out dialogs for their 8 pt GUI font; the windows were laid out for it.
constexpr int kDefaultGuiFontPoints = 8;
constexpr int kBoldWeight = FW_BOLD;      // 700
constexpr int kNormalWeight = FW_NORMAL;  // 400

// Windows activates a window inside ShowWindow and SetForegroundWindow; a window manager on X
// (Wine) then maps the windows and moves its own focus about, which reaches the program as
// further activations up to a few hundred milliseconds later. Those are no operator's doing. No
// operator clicks into another window that soon after one appeared.
constexpr auto kWindowManagerSettle = std::chrono::milliseconds(500);

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kLayoutDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kLayoutDpi;
}

}  // namespace

Win32Toolkit::Win32Toolkit(HINSTANCE instance, int dpi)
    : instance_(instance), dpi_(dpi > 0 ? dpi : ScreenDpi()), front_(kWindowManagerSettle) {
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &Win32Toolkit::WindowProc;
  window_class.hInstance = instance_;
  window_class.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kAppIconId));
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The platform's standard window face colour.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  // One class for the process; a second toolkit (a test's) finds it registered already.
  RegisterClassExW(&window_class);

  // The face of the platform's default GUI font at its nominal 8 pt, scaled like everything else
  // (the stock object itself stays 8 pt at 96 dpi on any display).
  LOGFONTW gui{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  gui.lfHeight = -FontPixels(kDefaultGuiFontPoints, dpi_);
  gui.lfWidth = 0;
  default_font_ = CreateFontIndirectW(&gui);
}

Win32Toolkit::~Win32Toolkit() {
  ReleaseAll();
  if (default_font_ != nullptr) DeleteObject(default_font_);
}

int Win32Toolkit::Scale(int length) const { return ScaleToDpi(length, dpi_); }

HWND Win32Toolkit::Window(int number) const {
  const HWND* window = windows_.Find(number);
  return window == nullptr ? nullptr : *window;
}

HWND Win32Toolkit::Control(int number) const {
  const auto it = controls_.find(number);
  return it == controls_.end() ? nullptr : it->second.hwnd;
}

HFONT Win32Toolkit::Font(int handle) const {
  const HFONT* font = fonts_.Find(handle);
  return font == nullptr ? nullptr : *font;
}

int Win32Toolkit::WindowNumberOf(HWND hwnd) const {
  return windows_.NumberOf([hwnd](HWND window) { return window == hwnd; });
}

Win32Toolkit::ControlEntry* Win32Toolkit::EntryOf(HWND control) {
  for (auto& [number, entry] : controls_) {
    if (entry.hwnd == control) return &entry;
  }
  return nullptr;
}

Win32Toolkit::ControlEntry* Win32Toolkit::Entry(int number, Kind kind) {
  const auto it = controls_.find(number);
  return it != controls_.end() && it->second.kind == kind ? &it->second : nullptr;
}

HWND Win32Toolkit::ReferenceWindow() const {
  HWND active = GetActiveWindow();
  if (active != nullptr && WindowNumberOf(active) >= 0) return active;
  return Window(windows_.Last());
}

LRESULT CALLBACK Win32Toolkit::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* toolkit = reinterpret_cast<Win32Toolkit*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (toolkit == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return toolkit->HandleMessage(hwnd, message, wparam, lparam);
}

LRESULT Win32Toolkit::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE: {
      // The close box only reports; the program decides, and CloseWindow removes the window.
      const int number = WindowNumberOf(hwnd);
      if (number >= 0 && !in_message_box_) events_.Post({kCloseRequest, number, -1});
      return 0;
    }
    case WM_COMMAND:
      if (lparam != 0) HandleCommand(reinterpret_cast<HWND>(lparam), HIWORD(wparam));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        const int number = WindowNumberOf(hwnd);
        if (front_.Activated(number)) events_.Post({kWindowActivated, number, -1});
      }
      break;
    case WM_DEVICECHANGE:
      // Windows tells every top-level window when a COM port came or went; the other device
      // notices (volumes, and the like) are none of ours. Each window gets the broadcast, and
      // one notice is enough however many windows are open.
      if ((wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE) && lparam != 0 &&
          reinterpret_cast<const DEV_BROADCAST_HDR*>(lparam)->dbch_devicetype == DBT_DEVTYP_PORT &&
          WindowNumberOf(hwnd) == windows_.Last()) {
        events_.Post({kPortsChanged, -1, -1});
      }
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return ControlColours(reinterpret_cast<HWND>(lparam), reinterpret_cast<HDC>(wparam));
    case WM_NCDESTROY:
      ForgetDestroyedWindow(hwnd);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Toolkit::HandleCommand(HWND control, int notification) {
  ControlEntry* entry = EntryOf(control);
  if (entry == nullptr) return;
  int number = -1;
  for (const auto& [n, e] : controls_) {
    if (&e == entry) number = n;
  }
  bool activity = false;
  if (entry->kind == Kind::kButton) {
    activity = notification == BN_CLICKED;
  } else if (entry->kind == Kind::kList) {
    // One report per choice: an open list reports when it closes on an item (CBN_SELENDOK), not
    // for every item the pointer or the arrow keys pass; a closed list changed with the arrow
    // keys reports the change itself.
    const bool open = SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
    activity = (notification == CBN_SELENDOK && open) || (notification == CBN_SELCHANGE && !open);
    if (notification == CBN_SELCHANGE) ShowSelectedHint(*entry);
  }
  if (activity) events_.Post({kControlActivity, entry->window, number});
}

void Win32Toolkit::ForgetDestroyedWindow(HWND hwnd) {
  const int number = WindowNumberOf(hwnd);
  if (number < 0) return;
  RemoveControlsOf(number);
  windows_.Remove(number);
  events_.ForgetWindow(number);
}

int Win32Toolkit::OpenWindow(int number, int x, int y, int width, int height,
                             std::string_view title, std::uint32_t flags) {
  CloseWindow(number);
  const DWORD style = flags & kWindowStyles;
  // x and y place the frame, width and height the inner area: the frame is added around it.
  RECT frame{0, 0, Scale(width), Scale(height)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int frame_width = frame.right - frame.left;
  const int frame_height = frame.bottom - frame.top;
  POINT corner{Scale(x), Scale(y)};
  HWND owner = nullptr;
  if ((flags & kWindowCentred) != 0) {
    owner = ReferenceWindow();
    if (owner != nullptr) {
      RECT over{};
      GetWindowRect(owner, &over);
      corner = CentredFramePosition(over, frame_width, frame_height);
    }
  }
  // A window centred over another is owned by it: it stays in front of it, has no taskbar
  // button of its own, and hands the activation back to it when it closes.
  HWND hwnd = CreateWindowExW(0, kWindowClass, Utf16(title).c_str(), style, corner.x, corner.y,
                              frame_width, frame_height, owner, nullptr, instance_, this);
  if (hwnd == nullptr) return 0;
  windows_.Add(number, hwnd);
  // Showing activates the window at once, inside ShowWindow: it is wanted in front before that.
  WantInFront(number);
  ShowWindow(hwnd, SW_SHOW);
  DrawNow(hwnd);
  return 1;
}

void Win32Toolkit::CloseWindow(int number) {
  HWND hwnd = Window(number);
  if (hwnd == nullptr) return;
  if (front_.Wanted() == number) {
    // Windows hands the activation to the owner while it destroys the window: that window is
    // the one wanted in front from now on, not a window the operator activated.
    front_.Want(windows_.LastBesides(number), false);
  }
  // Destroying, not WM_CLOSE: that would come back as a close request. Windows it owns go with
  // it; WM_NCDESTROY takes each out of the tables.
  DestroyWindow(hwnd);
  ForgetDestroyedWindow(hwnd);
}

void Win32Toolkit::ActivateWindow(int number) {
  HWND hwnd = Window(number);
  if (hwnd == nullptr) return;
  WantInFront(number);
  SetForegroundWindow(hwnd);
  SetActiveWindow(hwnd);
}

void Win32Toolkit::WantInFront(int number) {
  const HWND window = Window(number);
  front_.Want(number, window != nullptr && GetActiveWindow() == window);
}

int Win32Toolkit::ForegroundWindowNumber() { return WindowNumberOf(GetForegroundWindow()); }

void Win32Toolkit::DispatchPending() {
  MSG message;
  while (events_.Empty() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // Tab moves between the controls and Space presses a button, as in any dialog.
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && WindowNumberOf(root) >= 0 && IsDialogMessageW(root, &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

int Win32Toolkit::WaitEvent(int limit_ms) {
  using std::chrono::steady_clock;
  // A window procedure that waited again would hand out events out of order.
  assert(!waiting_);
  waiting_ = true;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(std::max(limit_ms, 0));
  for (;;) {
    DispatchPending();
    if (!events_.Empty() || limit_ms == 0) break;
    DWORD timeout = INFINITE;
    if (limit_ms > 0) {
      const auto left = deadline - steady_clock::now();
      if (left <= steady_clock::duration::zero()) break;
      // Rounded up: rounding down would wake a fraction early and wait 0 ms in a loop.
      timeout = static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    // Sleeps until input or a sent message arrives, or the time is up; MWMO_INPUTAVAILABLE also
    // wakes for input that an earlier peek saw but left.
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  waiting_ = false;
  const QueuedEvent event = events_.Take();
  if (event.code == kNoEvent) return kNoEvent;
  last_event_ = event;
  return event.code;
}

void Win32Toolkit::ShowMessageBox(std::string_view title, std::string_view text) {
  if (message_box_) {
    message_box_(title, text);
    return;
  }
  // Modal for the whole program, as the box's single OK asks: every window of ours is disabled
  // while it shows, not only its owner. The owner is the window the program wants in front: the
  // activation that comes back to it when the box closes is then no operator's doing.
  HWND owner = Window(front_.Wanted());
  if (owner == nullptr) owner = ReferenceWindow();
  std::vector<HWND> disabled;
  for (const auto& [number, window] : windows_.All()) {
    if (window != owner && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      disabled.push_back(window);
    }
  }
  in_message_box_ = true;
  MessageBoxW(owner, Utf16(text).c_str(), Utf16(title).c_str(), MB_OK | MB_APPLMODAL);
  in_message_box_ = false;
  for (HWND window : disabled) {
    if (IsWindow(window)) EnableWindow(window, TRUE);
  }
}

int Win32Toolkit::LoadFont(int number, std::string_view face, int points, std::uint32_t flags) {
  const int weight = (flags & kFontBold) != 0 ? kBoldWeight : kNormalWeight;
  // A negative height asks for the character height, which is what a size in points means.
  HFONT font = CreateFontW(-FontPixels(points, dpi_), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Utf16(face).c_str());
  if (font == nullptr) return 0;
  // Controls may still show a font loaded before under this number; it goes with ReleaseAll.
  return fonts_.Add(number, font);
}

int Win32Toolkit::FontHandle(int number) { return fonts_.HandleOf(number); }

int Win32Toolkit::ImageFromMemory(int number, const std::uint8_t* data, std::size_t size) {
  HBITMAP bitmap = BitmapFromBmp(data, size, dpi_);
  if (bitmap == nullptr) return 0;
  return images_.Add(number, bitmap);  // an image field may still show the old one
}

void Win32Toolkit::ReleaseAll() {
  while (!windows_.Empty()) CloseWindow(windows_.Last());
  front_.Reset();
  fonts_.Clear([](HFONT font) { DeleteObject(font); });
  images_.Clear([](HBITMAP bitmap) { DeleteObject(bitmap); });
  events_.Clear();
  last_event_ = {};
}

}  // namespace trelvin2
