// What the three parts of the Win32 toolkit share: control identifiers, the open list's length,
// drawing at once, and reading texts back.
#pragma once

#include <windows.h>

#include <string>

namespace trelvin2 {

// Control identifiers start above IDOK and IDCANCEL, which the dialog keyboard handling sends
// for Enter and Escape: those must never look like a control of ours.
inline constexpr int kFirstControlId = 1000;

// An open list shows up to ten items before it scrolls, as on Linux.
inline constexpr int kOpenListItems = 10;

// Draws the control now and lets Wine's X11 driver put the result on the screen: the thread may
// be busy with the device for seconds before it next services its windows. UpdateWindow alone
// left the change in Wine's window surface until the next message call; a PeekMessageW that
// removes nothing flushes it.
inline void DrawNow(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return;
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
  MSG pending;
  PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
}

inline std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline std::wstring ListItemText(HWND list, LRESULT index) {
  const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied = SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
  return text;
}
}  // namespace trelvin2
