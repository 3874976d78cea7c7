#include "ui/port_selection.h"

#include "loader/open_port.h"

namespace trelvin2 {
namespace {

PortHandle OpenAtLoaderSettings(SerialLink& link, const std::string& device_name) {
  return link.SerialOpen(device_name + kLoaderLineSettings, 0, kQueueSize, kQueueSize);
}

}  // namespace

std::string PermissionMessage(const SerialLink::AccessDenial& denial) {
  // The message field is 225 pixels wide: the node as the link names it for people, so that the
  // usual "Kein Zugriff auf ttyUSB0 (Gruppe dialout)" fits on its one line (218 pixels in font 3).
  std::string text = "Kein Zugriff auf " + (denial.node.empty() ? denial.device : denial.node);
  if (!denial.group.empty()) text += " (Gruppe " + denial.group + ")";
  return text;
}

int PortDiscovery(Toolkit& tk, SerialLink& link) {
  int found = 0;
  SerialLink::AccessDenial first_denial;
  for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
    const std::string name = "com" + std::to_string(n);
    const PortHandle probe = OpenAtLoaderSettings(link, name);
    if (probe == 0) {  // no such device, another program holds it, or we may not open it
      if (first_denial.device.empty()) first_denial = link.LastAccessDenial();
      continue;
    }
    tk.AddControlItem(kPortList, kAppend, name);
    const std::string where = link.DescribePort(name);
    if (!where.empty()) tk.SetControlItemHint(kPortList, found, where);
    link.SerialClose(probe);
    ++found;
  }
  tk.SetControlState(kPortList, 0);
  // A port the operator may not open is named whether or not others were found: it may well
  // be the one the device hangs on. "Kein COM-PORT installiert!!" means there is none at all.
  if (!first_denial.device.empty()) {
    tk.SetControlText(kPortMessageControl, PermissionMessage(first_denial));
  } else if (found == 0) {
    tk.SetControlText(kPortMessageControl, kNoPortMessage);
  }
  return found;
}

bool PortSelection(Toolkit& tk, SerialLink& link, Clock& clock, PortHandle& working_port) {
  OpenPortWindow(tk);
  tk.ActivateWindow(kPortWindow);
  PortDiscovery(tk, link);

  for (;;) {
    const int event = tk.WaitEvent(kNoTimeLimit);
    if (tk.ForegroundWindowNumber() != kPortWindow) tk.ActivateWindow(kPortWindow);
    if (event == kCloseRequest) return false;  // from any window; nothing has been sent
    if (event != kControlActivity || tk.EventControl() != kPortOkButton) continue;

    // With an empty list the name is empty, and an empty name never opens.
    working_port = OpenAtLoaderSettings(link, tk.GetControlText(kPortList));
    if (working_port != 0) break;
    tk.SetControlText(kPortMessageControl, kOpenFailedMessage);
    clock.Pause(kFailedOpenPauseMs);
  }
  tk.CloseWindow(kPortWindow);
  return true;
}

}  // namespace trelvin2
