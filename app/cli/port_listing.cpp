#include "app/cli/port_listing.h"

#include <iomanip>

#include "app/cli/unit_report.h"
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
    case PortListing::State::kPresent:
      return "vorhanden";
    case PortListing::State::kMissing:
      break;
  }
  return "nicht vorhanden";
}

std::string StateName(PortListing::State state) {
  switch (state) {
    case PortListing::State::kFree:
      return "free";
    case PortListing::State::kHeld:
      return "held";
    case PortListing::State::kNotPermitted:
      return "not_permitted";
    case PortListing::State::kPresent:
      return "present";
    case PortListing::State::kMissing:
      break;
  }
  return "missing";
}

// The label is a node's path and the holder names a program as /proc tells it: both are
// outside text, which may hold anything a file name or a process name may.
void PrintLine(const PortListing& port, std::ostream& out) {
  out << std::left << std::setw(6) << port.name << std::setw(40)
      << (port.label.empty() ? "-" : ShowOutsideText(port.label)) << StateText(port) << '\n';
}

std::string JsonFields(const PortListing& port) {
  std::string json = "\"port\":" + JsonString(port.name) + ",\"device\":" + JsonString(port.label) +
                     ",\"state\":" + JsonString(StateName(port.state));
  if (!port.holder.empty()) json += ",\"holder\":" + JsonString(port.holder);
  return json;
}

bool Present(const PortListing& port) { return port.state != PortListing::State::kMissing; }

}  // namespace

void PrintPortListing(const std::vector<PortListing>& ports, std::ostream& out, bool json) {
  for (const PortListing& port : ports) {
    if (json) {
      out << '{' << JsonFields(port) << "}\n";
    } else {
      PrintLine(port, out);
    }
  }
}

void PrintPortChanges(const std::vector<PortListing>& before, const std::vector<PortListing>& now,
                      std::ostream& out, bool json) {
  for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
    const PortListing& was = before[i];
    const PortListing& is = now[i];
    const bool same_device = Present(was) && Present(is) && was.device == is.device;
    if (Present(was) && !same_device) {
      if (json) {
        out << "{\"event\":\"removed\",\"port\":" << JsonString(was.name)
            << ",\"device\":" << JsonString(was.label) << "}\n";
      } else {
        out << "- " << std::left << std::setw(6) << was.name << ShowOutsideText(was.label) << '\n';
      }
    }
    if (Present(is) && !same_device) {
      if (json) {
        out << "{\"event\":\"added\"," << JsonFields(is) << "}\n";
      } else {
        out << "+ ";
        PrintLine(is, out);
      }
    }
    if (same_device && (was.state != is.state || was.holder != is.holder)) {
      if (json) {
        out << "{\"event\":\"changed\"," << JsonFields(is) << "}\n";
      } else {
        out << "~ ";
        PrintLine(is, out);
      }
    }
  }
}

WatchWake WatchPortListing(const std::function<std::vector<PortListing>()>& list,
                           const std::function<WatchWake()>& wait_for_change, std::ostream& out,
                           bool json) {
  std::vector<PortListing> shown = list();
  PrintPortListing(shown, out, json);
  // A line nobody can read any more ends the watch: it would wait for changes to tell no one.
  if (!(out << std::flush)) return WatchWake::kOutputGone;
  for (;;) {
    const WatchWake wake = wait_for_change();
    if (wake != WatchWake::kChange) return wake;
    std::vector<PortListing> now = list();
    PrintPortChanges(shown, now, out, json);
    if (!(out << std::flush)) return WatchWake::kOutputGone;
    shown = std::move(now);
  }
}

}  // namespace trelvin2
