#include "app/cli/port_listing.h"

#include <iomanip>

#include "text/outside_text.h"

namespace trelvin2 {
namespace {

std::string StateText(const PortListing& port) {
  switch (port.state) {
    case PortListing::State::kFree:
      return "frei";
    case PortListing::State::kHeld:
      return port.holder.empty() ? "belegt" : ShowOutsideText(port.holder);
    case PortListing::State::kNotPermitted:
      return "kein Zugriff (Rechte fehlen)";
    case PortListing::State::kMissing:
      break;
  }
  return "nicht vorhanden";
}

}  // namespace

// The device is a link's target and the holder names a program as /proc tells it: both are
// outside text, which may hold anything a file name or a process name may.
void PrintPortListing(const std::vector<PortListing>& ports, std::ostream& out) {
  for (const PortListing& port : ports) {
    out << std::left << std::setw(6) << port.name << std::setw(40)
        << (port.device.empty() ? "-" : ShowOutsideText(port.device)) << StateText(port) << '\n';
  }
}

}  // namespace trelvin2
