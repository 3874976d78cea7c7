#include "app/cli/port_listing.h"

#include <algorithm>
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
// The name in a column of six, as the com names fill it; a longer one (a node's path) with a
// space after it.
std::string NameColumn(const std::string& name) {
  std::string column = ShowOutsideText(name);
  column.resize(std::max<std::size_t>(column.size() + 1, 6), ' ');
  return column;
}

// The place and the adapter's own words are outside text too: a product text is whatever its
// maker wrote into the adapter.
void PrintLine(const PortListing& port, std::ostream& out) {
  out << NameColumn(port.name) << std::left << std::setw(40)
      << (port.label.empty() ? "-" : ShowOutsideText(port.label)) << StateText(port);
  if (!port.place.empty()) out << "  Platz " << ShowOutsideText(port.place);
  if (!port.vendor_id.empty() || !port.product_id.empty()) {
    out << "  USB " << ShowOutsideText(port.vendor_id) << ':' << ShowOutsideText(port.product_id);
  }
  if (!port.product.empty()) out << "  " << ShowOutsideText(port.product);
  if (!port.serial.empty()) out << "  Seriennummer " << ShowOutsideText(port.serial);
  out << '\n';
}

std::string JsonOrNull(const std::string& text) {
  return text.empty() ? std::string("null") : JsonString(text);
}

std::string JsonFields(const PortListing& port) {
  std::string json = "\"port\":" + JsonString(port.name) + ",\"device\":" + JsonString(port.label) +
                     ",\"state\":" + JsonString(StateName(port.state));
  if (!port.holder.empty()) json += ",\"holder\":" + JsonString(port.holder);
  json += ",\"place\":" + JsonOrNull(port.place) + ",\"vendor_id\":" + JsonOrNull(port.vendor_id) +
          ",\"product_id\":" + JsonOrNull(port.product_id) +
          ",\"product\":" + JsonOrNull(port.product) + ",\"serial\":" + JsonOrNull(port.serial);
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
  const PortListing missing;
  auto find = [](const std::vector<PortListing>& ports, const std::string& name) {
    const auto found = std::find_if(ports.begin(), ports.end(),
                                    [&name](const PortListing& port) { return port.name == name; });
    return found == ports.end() ? nullptr : &*found;
  };
  auto tell = [&out, json](const PortListing& was, const PortListing& is) {
    const bool same_device = Present(was) && Present(is) && was.device == is.device;
    if (Present(was) && !same_device) {
      if (json) {
        out << "{\"event\":\"removed\",\"port\":" << JsonString(was.name)
            << ",\"device\":" << JsonString(was.label) << "}\n";
      } else {
        out << "- " << NameColumn(was.name) << ShowOutsideText(was.label) << '\n';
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
  };
  // The ports gone with their names first, then every port now in its order.
  for (const PortListing& was : before) {
    if (find(now, was.name) == nullptr) tell(was, missing);
  }
  for (const PortListing& is : now) {
    const PortListing* was = find(before, is.name);
    tell(was == nullptr ? missing : *was, is);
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
