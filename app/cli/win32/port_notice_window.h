// trelvin2-cli.exe --list-ports --watch: Windows tells of a COM port that comes or goes only by
// WM_DEVICECHANGE, which it sends to every top-level window; a console has none of its own, and a
// message-only window gets no broadcast. So the watch keeps one hidden top-level window, and its
// wait sleeps on that window's messages and the console's close request together.
#pragma once

#include <windows.h>

namespace trelvin2 {

class PortNoticeWindow {
 public:
  // The window's class: what a test looks for to send it a notice.
  static constexpr const wchar_t* kClassName = L"Trelvin2PortNotice";

  PortNoticeWindow();
  ~PortNoticeWindow();
  PortNoticeWindow(const PortNoticeWindow&) = delete;
  PortNoticeWindow& operator=(const PortNoticeWindow&) = delete;

  // Whether the system gave the window: without it no notice can come.
  bool Created() const { return window_ != nullptr; }

  // Sleeps until a COM port came or went (true) or a close request came (false): close_request
  // signalled (Ctrl-C, Ctrl-Break, the console's close), or WM_CLOSE to the window, which is
  // what taskkill without /F sends.
  bool WaitForChange(HANDLE close_request);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  bool ports_changed_ = false;
  bool close_requested_ = false;
};

}  // namespace trelvin2
