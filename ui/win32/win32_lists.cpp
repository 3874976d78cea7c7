// The Win32 toolkit's drop-down lists and the tool tips that show their items' hints.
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

std::string Win32Toolkit::ItemHint(int number, int index) const {
  const auto it = controls_.find(number);
  if (it == controls_.end() || index < 0 ||
      static_cast<std::size_t>(index) >= it->second.hints.size()) {
    return {};
  }
  return Utf8(it->second.hints[static_cast<std::size_t>(index)]);
}

int Win32Toolkit::CreateComboBox(int number, int x, int y, int width, int height) {
  // The height asked for is that of the open list; closed, the list shows one line at the
  // standard height of its font. SizeOpenList fits the open list to its items.
  if (!AddControl(number, Kind::kList, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                  0, x, y, width, height)) {
    return 0;
  }
  const ControlEntry& list = controls_.at(number);
  SizeOpenList(list);
  return 1;
}

void Win32Toolkit::SizeOpenList(const ControlEntry& list) {
  // A list asked 30 pixels high would open as a sliver: the open list takes as many lines as it
  // has items, at least one and at most kOpenListItems, below the closed box.
  const auto count = static_cast<int>(SendMessageW(list.hwnd, CB_GETCOUNT, 0, 0));
  const auto item = static_cast<int>(SendMessageW(list.hwnd, CB_GETITEMHEIGHT, 0, 0));
  RECT closed{};
  GetWindowRect(list.hwnd, &closed);
  const int lines = std::clamp(count, 1, kOpenListItems);
  const int open_height =
      (closed.bottom - closed.top) + lines * item + 2 * GetSystemMetrics(SM_CYEDGE);
  SetWindowPos(list.hwnd, nullptr, 0, 0, closed.right - closed.left, open_height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Toolkit::AddControlItem(int number, int position, std::string_view text) {
  ControlEntry* list = Entry(number, Kind::kList);
  if (list == nullptr) return;
  const std::wstring item = Utf16(text);
  LRESULT index;
  if (position < 0) {
    index = SendMessageW(list->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  } else {
    index = SendMessageW(list->hwnd, CB_INSERTSTRING, static_cast<WPARAM>(position),
                         reinterpret_cast<LPARAM>(item.c_str()));
  }
  if (index < 0) return;
  // The list selects nothing by itself, as the program expects.
  const auto at = std::min(static_cast<std::size_t>(index), list->hints.size());
  list->hints.insert(list->hints.begin() + static_cast<std::ptrdiff_t>(at), std::wstring());
  SizeOpenList(*list);
  DrawNow(list->hwnd);
}

void Win32Toolkit::RemoveControlItem(int number, int index) {
  ControlEntry* list = Entry(number, Kind::kList);
  if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->hints.size()) return;
  const LRESULT chosen = SendMessageW(list->hwnd, CB_GETCURSEL, 0, 0);
  if (SendMessageW(list->hwnd, CB_DELETESTRING, static_cast<WPARAM>(index), 0) == CB_ERR) return;
  list->hints.erase(list->hints.begin() + index);
  // The choice stays on its item, and goes with it: no other device is chosen in its place.
  const LRESULT now = chosen == index ? -1 : chosen > index ? chosen - 1 : chosen;
  SendMessageW(list->hwnd, CB_SETCURSEL, static_cast<WPARAM>(now), 0);
  ShowSelectedHint(*list);
  SizeOpenList(*list);
  DrawNow(list->hwnd);
}

void Win32Toolkit::SetControlItemHint(int number, int index, std::string_view hint) {
  ControlEntry* list = Entry(number, Kind::kList);
  if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->hints.size()) return;
  list->hints[static_cast<std::size_t>(index)] = Utf16(hint);
  ShowSelectedHint(*list);
}

void Win32Toolkit::ShowSelectedHint(ControlEntry& list) {
  // A closed Win32 list has no per-item tooltips: the list's own tooltip tells what the
  // selected item stands for.
  if (list.kind != Kind::kList) return;
  const LRESULT selected = SendMessageW(list.hwnd, CB_GETCURSEL, 0, 0);
  std::wstring hint;
  if (selected >= 0 && static_cast<std::size_t>(selected) < list.hints.size()) {
    hint = list.hints[static_cast<std::size_t>(selected)];
  }
  if (list.tooltip == nullptr) {
    if (hint.empty()) return;
    list.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   GetParent(list.hwnd), nullptr, instance_, nullptr);
    if (list.tooltip == nullptr) return;
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the common controls
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(list.hwnd);
    tool.uId = reinterpret_cast<UINT_PTR>(list.hwnd);
    tool.lpszText = hint.data();
    SendMessageW(list.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = GetParent(list.hwnd);
  tool.uId = reinterpret_cast<UINT_PTR>(list.hwnd);
  tool.lpszText = hint.data();
  SendMessageW(list.tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(list.tooltip, TTM_ACTIVATE, hint.empty() ? FALSE : TRUE, 0);
}

}  // namespace trelvin2
