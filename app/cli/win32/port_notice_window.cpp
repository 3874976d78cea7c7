#include "app/cli/win32/port_notice_window.h"

#include <dbt.h>

namespace trelvin2 {

PortNoticeWindow::PortNoticeWindow() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = Procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  RegisterClassW(&window_class);
  // Never shown: a top-level window all the same, so that the device broadcast reaches it.
  window_ = CreateWindowExW(0, kClassName, L"trelvin2-cli", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            instance, nullptr);
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
}

PortNoticeWindow::~PortNoticeWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

LRESULT CALLBACK PortNoticeWindow::Procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  auto* self = reinterpret_cast<PortNoticeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_DEVICECHANGE:
      // Volumes and the like come by the same message; only a port's arrival or removal counts.
      if ((wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE) && lparam != 0 &&
          reinterpret_cast<const DEV_BROADCAST_HDR*>(lparam)->dbch_devicetype == DBT_DEVTYP_PORT) {
        self->ports_changed_ = true;
      }
      return TRUE;
    case WM_CLOSE:
      // The window stays until the watch ends; the request ends the watch.
      self->close_requested_ = true;
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool PortNoticeWindow::WaitForChange(HANDLE close_request) {
  ports_changed_ = false;
  for (;;) {
    // Every message waiting is handled first: a notice sent from another thread or process is
    // delivered inside PeekMessage.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return false;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (close_requested_) return false;
    if (close_request != nullptr && WaitForSingleObject(close_request, 0) == WAIT_OBJECT_0) {
      return false;
    }
    if (ports_changed_) return true;
    // No time limit: the process sleeps until a message or the request comes. With
    // MWMO_INPUTAVAILABLE a message that came in since the look above wakes it too.
    const DWORD handles = close_request != nullptr ? 1 : 0;
    const DWORD woke = MsgWaitForMultipleObjectsEx(handles, &close_request, INFINITE, QS_ALLINPUT,
                                                   MWMO_INPUTAVAILABLE);
    if (woke == WAIT_FAILED) return false;
  }
}

}  // namespace trelvin2
