#include "ui/shown_ports.h"

#include <algorithm>

#include "loader/open_port.h"
#include "ui/port_selection.h"
#include "ui/window_layout.h"

namespace trelvin2 {
namespace {

int NumberOf(const std::string& name) { return std::stoi(name.substr(3)); }  // "com3" -> 3

}  // namespace

bool ShownPorts::ProbeAndList(const std::string& name, std::size_t index,
                              const std::string& device) {
  const PortHandle probe = link_.SerialOpen(name + kLoaderLineSettings, 0, kQueueSize, kQueueSize);
  if (probe == 0) {  // no such device, another program holds it, or we may not open it
    if (first_denial_.node.empty()) first_denial_ = link_.LastAccessDenial();
    return false;
  }
  const int position = static_cast<int>(index);
  tk_.AddControlItem(kPortList, position == static_cast<int>(items_.size()) ? kAppend : position,
                     name);
  const std::string where = link_.DescribePort(name);
  if (!where.empty()) tk_.SetControlItemHint(kPortList, position, where);
  link_.SerialClose(probe);
  items_.insert(items_.begin() + position, Item{name, device});
  return true;
}

void ShownPorts::ShowMessage(const std::string& text) {
  if (text == message_) return;
  message_ = text;
  tk_.SetControlText(kPortMessageControl, text);
}

int ShownPorts::Discover(const std::vector<WatchedPort>& present) {
  for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
    const std::string name = "com" + std::to_string(n);
    const auto known = std::find_if(present.begin(), present.end(),
                                    [&name](const WatchedPort& port) { return port.name == name; });
    ProbeAndList(name, items_.size(), known == present.end() ? std::string() : known->device);
  }
  tk_.SetControlState(kPortList, 0);
  // A port the operator may not open is named whether or not others were found: it may well
  // be the one the device hangs on. "Kein COM-PORT installiert!!" means there is none at all.
  ShowStateMessage();
  return static_cast<int>(items_.size());
}

void ShownPorts::Follow(const std::vector<WatchedPort>& present) {
  auto still_there = [&present](const Item& item) {
    return std::any_of(present.begin(), present.end(), [&item](const WatchedPort& port) {
      return port.name == item.name && (item.device.empty() || port.device == item.device);
    });
  };
  for (std::size_t i = items_.size(); i-- > 0;) {
    if (still_there(items_[i])) continue;
    tk_.RemoveControlItem(kPortList, static_cast<int>(i));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  const bool nothing_chosen = tk_.GetControlState(kPortList) < 0;
  first_denial_ = {};
  int first_new = -1;
  for (const WatchedPort& port : present) {
    const bool listed = std::any_of(items_.begin(), items_.end(),
                                    [&port](const Item& item) { return item.name == port.name; });
    if (listed) continue;
    const auto place = std::find_if(items_.begin(), items_.end(), [&port](const Item& item) {
      return NumberOf(item.name) > NumberOf(port.name);
    });
    const auto index = static_cast<std::size_t>(place - items_.begin());
    if (!ProbeAndList(port.name, index, port.device)) continue;
    // present goes by ascending number: the first port listed stays the lowest of the new.
    if (first_new < 0) first_new = static_cast<int>(index);
  }
  if (nothing_chosen && first_new >= 0) tk_.SetControlState(kPortList, first_new);

  // What the ports' state put into the field goes when that state goes: "Kein COM-PORT
  // installiert!!" once a port is listed, "Kein Zugriff auf ..." once the port opens.
  ShowStateMessage();
}

void ShownPorts::ShowStateMessage() {
  std::string text;
  if (!first_denial_.node.empty()) {
    text = PermissionMessage(first_denial_);
  } else if (items_.empty()) {
    text = kNoPortMessage;
  }
  if (!text.empty()) {
    ShowMessage(text);
  } else if (message_ == state_message_) {
    ShowMessage("");
  }
  state_message_ = text;
}

}  // namespace trelvin2
