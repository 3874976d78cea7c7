#include "ui/port_selection.h"

#include "loader/open_port.h"
#include "ui/shown_ports.h"

namespace trelvin2 {

std::string PermissionMessage(const SerialLink::AccessDenial& denial) {
  // The message field is 225 pixels wide: the node as the link names it for people, so that the
  // usual "Kein Zugriff auf ttyUSB0 (Gruppe dialout)" fits on its one line (218 pixels in font 3).
  std::string text = "Kein Zugriff auf " + (denial.label.empty() ? denial.node : denial.label);
  if (!denial.group.empty()) text += " (Gruppe " + denial.group + ")";
  return text;
}

int PortDiscovery(Toolkit& tk, SerialLink& link) { return ShownPorts(tk, link).Discover(); }

bool PortSelection(Toolkit& tk, SerialLink& link, Clock& clock, PortHandle& working_port,
                   PortWatch* watch) {
  OpenPortWindow(tk);
  tk.ActivateWindow(kPortWindow);
  ShownPorts shown(tk, link);
  shown.Discover(watch != nullptr ? watch->Present() : std::vector<WatchedPort>{});

  for (;;) {
    const int event = tk.WaitEvent(kNoTimeLimit);
    if (event == kPortsChanged) {
      // A device plugged in is no operator's input to this program: the window follows it
      // without taking the foreground from whatever the operator is doing.
      if (watch != nullptr) shown.Follow(watch->Present());
      continue;
    }
    if (tk.ForegroundWindowNumber() != kPortWindow) tk.ActivateWindow(kPortWindow);
    if (event == kCloseRequest) return false;  // from any window; nothing has been sent
    if (event != kControlActivity || tk.EventControl() != kPortOkButton) continue;

    // With an empty list the name is empty, and an empty name never opens; nor does the name
    // of a port that went a moment ago.
    working_port = link.SerialOpen(tk.GetControlText(kPortList) + kLoaderLineSettings, 0,
                                   kQueueSize, kQueueSize);
    if (working_port != 0) break;
    shown.ShowMessage(kOpenFailedMessage);
    clock.Pause(kFailedOpenPauseMs);
  }
  tk.CloseWindow(kPortWindow);
  return true;
}

}  // namespace trelvin2
