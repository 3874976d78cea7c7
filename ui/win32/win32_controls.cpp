// The Win32 toolkit's plain controls: text and image fields, buttons, progress bars; their
// texts, fonts, states and colours.
// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>

#include "text/win32/wide_text.h"
#include "ui/win32/dpi_scale.h"
#include "ui/win32/toolkit_parts.h"
#include "ui/win32/win32_toolkit.h"

namespace trelvin2 {

// Answers WM_CTLCOLORSTATIC for a child control, found by a linear search of controls_. A control
// with neither colour set gets the parent's default handling. One with only a text colour still
// needs a brush, so it gets the stock button-face brush. The returned entry brush stays owned by
// the entry and is deleted in DestroyControl or when SetControlColour replaces it.
LRESULT Win32Toolkit::ControlColours(HWND control, HDC dc) {
  const ControlEntry* entry = EntryOf(control);
  const HWND parent = GetParent(control);
  if (entry == nullptr || (!entry->has_text_colour && entry->background == nullptr)) {
    return DefWindowProcW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(control));
  }
  if (entry->has_text_colour) SetTextColor(dc, entry->text_colour);
  if (entry->background != nullptr) {
    SetBkColor(dc, entry->background_colour);
    return reinterpret_cast<LRESULT>(entry->background);
  }
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

// Numbers are gathered first because DestroyControl erases from controls_, which would break the
// loop's iteration if done inside it.
void Win32Toolkit::RemoveControlsOf(int window) {
  std::vector<int> gone;
  for (const auto& [number, entry] : controls_) {
    if (entry.window == window) gone.push_back(number);
  }
  for (int number : gone) DestroyControl(number);
}

// Every control goes onto the most recently opened window, and 1 or 0 reports success to the
// caller.
int Win32Toolkit::AddControl(int number, Kind kind, const wchar_t* window_class,
                             const std::wstring& text, DWORD style, DWORD ex_style, int x, int y,
                             int width, int height) {
  const int window = windows_.Last();
  // With no window open there is nothing to put the control on.
  if (window < 0) return 0;
  // Reusing a number replaces the old control rather than leaking it.
  DestroyControl(number);
  // Positions and sizes are layout units scaled to the display dpi. The child id is
  // kFirstControlId + number, so control 5 gets id 1005, clear of IDOK and IDCANCEL.
  HWND hwnd = CreateWindowExW(
      ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, Scale(x), Scale(y),
      Scale(width), Scale(height), Window(window),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + number)), instance_, nullptr);
  if (hwnd == nullptr) return 0;
  // FALSE skips a repaint here, because DrawNow below draws the finished control anyway.
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(default_font_), FALSE);
  ControlEntry entry;
  entry.hwnd = hwnd;
  entry.window = window;
  entry.kind = kind;
  // The kind stored here decides how SetControlText, SetControlState and the getters treat the
  // control.
  controls_[number] = std::move(entry);
  DrawNow(hwnd);
  return 1;
}

void Win32Toolkit::DestroyControl(int number) {
  const auto it = controls_.find(number);
  if (it == controls_.end()) return;
  ControlEntry& entry = it->second;
  // A tooltip is owned by the window and may have gone with it already.
  if (entry.tooltip != nullptr && IsWindow(entry.tooltip)) DestroyWindow(entry.tooltip);
  if (IsWindow(entry.hwnd)) DestroyWindow(entry.hwnd);
  // The entry owns its background brush, so it is deleted with the control.
  if (entry.background != nullptr) DeleteObject(entry.background);
  controls_.erase(it);
}

int Win32Toolkit::CreateTextField(int number, int x, int y, int width, int height,
                                  std::string_view text, std::uint32_t flags) {
  // A STATIC wraps at word boundaries and starts at the top; "&" is shown, not an accelerator.
  const DWORD style = SS_NOPREFIX | ((flags & kTextCentred) != 0 ? SS_CENTER : SS_LEFT);
  // Because kTextSunken equals WS_EX_STATICEDGE, the flag passes straight through as the extended
  // style; every other flag bit is dropped.
  const DWORD ex_style = flags & kTextSunken;
  return AddControl(number, Kind::kText, L"STATIC", Utf16(text), style, ex_style, x, y, width,
                    height);
}

int Win32Toolkit::CreateButton(int number, int x, int y, int width, int height,
                               std::string_view caption) {
  return AddControl(number, Kind::kButton, L"BUTTON", Utf16(caption), BS_PUSHBUTTON | WS_TABSTOP, 0,
                    x, y, width, height);
}

int Win32Toolkit::CreateProgressBar(int number, int x, int y, int width, int height, int minimum,
                                    int maximum, std::uint32_t flags) {
  // kProgressSmooth equals PBS_SMOOTH, so that flag bit is the bar's only extra style.
  if (!AddControl(number, Kind::kProgress, PROGRESS_CLASSW, L"", flags & kProgressSmooth, 0, x, y,
                  width, height)) {
    return 0;
  }
  HWND bar = Control(number);
  // The 32-bit range message keeps the full int bounds, and the bar starts at its minimum.
  SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(minimum), 0);
  DrawNow(bar);
  return 1;
}

int Win32Toolkit::CreateImageField(int number, int x, int y, int width, int height, int image) {
  if (!AddControl(number, Kind::kImage, L"STATIC", L"", SS_BITMAP, 0, x, y, width, height)) {
    return 0;
  }
  HWND field = Control(number);
  // An unknown image number still leaves an empty field in place.
  if (const HBITMAP* bitmap = images_.Find(image)) {
    SendMessageW(field, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(*bitmap));
  }
  // SS_BITMAP sizes the field to its picture; the field keeps the place it was given.
  SetWindowPos(field, nullptr, 0, 0, Scale(width), Scale(height),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  DrawNow(field);
  return 1;
}

void Win32Toolkit::SetControlText(int number, std::string_view text) {
  const auto it = controls_.find(number);
  if (it == controls_.end()) return;
  ControlEntry& entry = it->second;
  switch (entry.kind) {
    case Kind::kText:
    case Kind::kButton:
      SetWindowTextW(entry.hwnd, Utf16(text).c_str());
      break;
    case Kind::kList: {
      // A list shows the item of that text, or none.
      const std::wstring wanted = Utf16(text);
      // A wParam of -1 searches the whole list. When no item matches, CB_ERR (-1) comes back, and
      // CB_SETCURSEL with -1 clears the selection.
      const LRESULT found = SendMessageW(entry.hwnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(wanted.c_str()));
      SendMessageW(entry.hwnd, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
      ShowSelectedHint(entry);
      break;
    }
    // Progress bars and image fields have no text to set and are not redrawn.
    default:
      return;
  }
  DrawNow(entry.hwnd);
}

void Win32Toolkit::SetControlFont(int number, int font_handle) {
  const auto it = controls_.find(number);
  if (it == controls_.end()) return;
  HFONT font = default_font_;  // handle 0: back to the default GUI font
  if (font_handle != 0) {
    font = Font(font_handle);
    // An unknown font handle leaves the current font unchanged.
    if (font == nullptr) return;
  }
  SendMessageW(it->second.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // A list's closed height follows its font.
  if (it->second.kind == Kind::kList) SizeOpenList(it->second);
  DrawNow(it->second.hwnd);
}

void Win32Toolkit::DisableControl(int number, int disabled) {
  HWND hwnd = Control(number);
  if (hwnd == nullptr) return;
  // Any nonzero value disables the control.
  EnableWindow(hwnd, disabled == 0);
  DrawNow(hwnd);
}

void Win32Toolkit::SetControlState(int number, int value) {
  const auto it = controls_.find(number);
  if (it == controls_.end()) return;
  ControlEntry& entry = it->second;
  if (entry.kind == Kind::kProgress) {
    PBRANGE range{};
    SendMessageW(entry.hwnd, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    // Out-of-range values are clamped, so with a range of 0 to 100, a value of 150 shows as 100.
    const int position = std::clamp(value, range.iLow, range.iHigh);
    // A themed bar on Windows glides to a higher position over about a second but jumps to a
    // lower one: going one past and back draws the new position at once.
    if (position < range.iHigh) {
      SendMessageW(entry.hwnd, PBM_SETPOS, static_cast<WPARAM>(position + 1), 0);
    } else {
      SendMessageW(entry.hwnd, PBM_SETRANGE32, static_cast<WPARAM>(range.iLow),
                   static_cast<LPARAM>(range.iHigh + 1));
      SendMessageW(entry.hwnd, PBM_SETPOS, static_cast<WPARAM>(range.iHigh + 1), 0);
      SendMessageW(entry.hwnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
      SendMessageW(entry.hwnd, PBM_SETRANGE32, static_cast<WPARAM>(range.iLow),
                   static_cast<LPARAM>(range.iHigh));
    }
    SendMessageW(entry.hwnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  } else if (entry.kind == Kind::kList) {
    const auto count = static_cast<int>(SendMessageW(entry.hwnd, CB_GETCOUNT, 0, 0));
    // Any index outside 0 to count-1 becomes -1, which clears the selection.
    const int index = value >= 0 && value < count ? value : -1;
    SendMessageW(entry.hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowSelectedHint(entry);
  } else {
    return;
  }
  DrawNow(entry.hwnd);
}

void Win32Toolkit::SetControlColour(int number, int which, std::uint32_t colour) {
  const auto it = controls_.find(number);
  if (it == controls_.end()) return;
  ControlEntry& entry = it->second;
  // The toolkit's colours are COLORREF values already: 0x00BBGGRR.
  if (which == kColourText) {
    entry.has_text_colour = true;
    entry.text_colour = colour;
  } else if (which == kColourBackground) {
    // The new brush is made before the old one is deleted, so a failure keeps the previous
    // background.
    HBRUSH brush = CreateSolidBrush(colour);
    if (brush == nullptr) return;
    // Replacing a background deletes the old brush, so an entry never holds more than one.
    if (entry.background != nullptr) DeleteObject(entry.background);
    entry.background = brush;
    entry.background_colour = colour;
  } else {
    return;
  }
  DrawNow(entry.hwnd);
}

std::string Win32Toolkit::GetControlText(int number) {
  const auto it = controls_.find(number);
  if (it == controls_.end()) return {};
  const ControlEntry& entry = it->second;
  switch (entry.kind) {
    case Kind::kText:
    case Kind::kButton:
      return Utf8(WindowText(entry.hwnd));
    case Kind::kList: {
      const LRESULT selected = SendMessageW(entry.hwnd, CB_GETCURSEL, 0, 0);
      // With nothing selected, the result is an empty string rather than an item's text.
      return selected < 0 ? std::string() : Utf8(ListItemText(entry.hwnd, selected));
    }
    default:
      return {};
  }
}

int Win32Toolkit::GetControlState(int number) {
  const auto it = controls_.find(number);
  if (it == controls_.end()) return 0;
  if (it->second.kind == Kind::kProgress) {
    // A progress bar reports its current position, which is always within the range set.
    return static_cast<int>(SendMessageW(it->second.hwnd, PBM_GETPOS, 0, 0));
  }
  if (it->second.kind == Kind::kList) {
    const LRESULT selected = SendMessageW(it->second.hwnd, CB_GETCURSEL, 0, 0);
    // A list reports -1 when nothing is selected; other kinds, and unknown numbers, report 0.
    return selected < 0 ? -1 : static_cast<int>(selected);
  }
  return 0;
}

}  // namespace trelvin2
