#include "serial/posix/com_names.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace trelvin2 {
namespace {

namespace fs = std::filesystem;

// A ttyS node of the machine behind which the 8250 driver found no UART: the serial core calls
// its type 0 (PORT_UNKNOWN). Such nodes exist by the dozen on many PCs; they never open, so
// they are never on show and need not keep a name.
bool IsUartlessNode(const std::string& real_path) {
  const fs::path node(real_path);
  if (node.parent_path() != kDeviceDir || !node.filename().string().starts_with("ttyS")) {
    return false;
  }
  std::ifstream type("/sys/class/tty/" + node.filename().string() + "/type");
  int uart_type = -1;
  return static_cast<bool>(type >> uart_type) && uart_type == 0;
}

}  // namespace

std::optional<int> ComNumber(std::string_view name) {
  if (name.size() != 4) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((name[i] | 0x20) != "com"[i]) return std::nullopt;  // 0x20: ASCII lower case
  }
  if (name[3] < '1' || name[3] > '9') return std::nullopt;
  return name[3] - '0';
}

ComNameMap MapComNames(const std::string& device_dir,
                       const std::vector<std::string>& excluded_nodes) {
  return FollowComNames({}, device_dir, excluded_nodes);
}

ComNameMap FollowComNames(const ComNameMap& shown, const std::string& device_dir,
                          const std::vector<std::string>& excluded_nodes) {
  const fs::path dir(device_dir);
  ComNameMap names;
  // The real nodes that have a name: one device never shows under two (a node may be a link to
  // another, as a udev rule can make it).
  std::vector<std::string> named;
  auto is_named = [&named](const std::string& real) {
    return std::find(named.begin(), named.end(), real) != named.end();
  };

  for (std::size_t i = 0; i < names.size(); ++i) {
    if (shown[i].empty()) continue;
    const std::string real = RealPath(shown[i]);
    // A UART-less node lets its number go: on a PC whose nine names went to such nodes, an
    // adapter plugged in later would find none free.
    if (real.empty() || is_named(real) || IsUartlessNode(real)) continue;
    names[i] = shown[i];
    named.push_back(real);
  }

  std::size_t next_free = 0;
  auto advance_to_free = [&] {
    while (next_free < names.size() && !names[next_free].empty()) ++next_free;
  };
  // A name of its own (an alias) wins its number where that is free; where a device on show
  // holds it, the alias's device takes a free number like any node. Two aliases of one device
  // are two names the user made, both kept.
  const std::vector<std::string> kept = named;
  std::vector<std::string> displaced;
  for (int n = 1; n <= kComNameCount; ++n) {
    const fs::path alias = dir / ("com" + std::to_string(n));
    const std::string real = RealPath(alias.string());
    if (real.empty() || std::find(kept.begin(), kept.end(), real) != kept.end()) continue;
    if (names[n - 1].empty()) {
      names[n - 1] = alias.string();
      named.push_back(real);
    } else {
      displaced.push_back(alias.string());
    }
  }
  advance_to_free();
  for (const std::string& alias : displaced) {
    const std::string real = RealPath(alias);
    if (next_free >= names.size() || is_named(real)) continue;
    names[next_free] = alias;
    named.push_back(real);
    advance_to_free();
  }

  for (const NodeFamily& family : kNodeFamilies) {
    for (int i = 0; i < family.count && next_free < names.size(); ++i) {
      const fs::path node = dir / (std::string(family.prefix) + std::to_string(i));
      const std::string real = RealPath(node.string());
      if (real.empty() || is_named(real)) continue;
      if (std::find(excluded_nodes.begin(), excluded_nodes.end(), real) != excluded_nodes.end()) {
        continue;
      }
      names[next_free] = node.string();
      named.push_back(real);
      advance_to_free();
    }
  }
  return names;
}

std::vector<std::string> ConsoleNodes(const std::string& console_list_path) {
  std::vector<std::string> nodes;
  std::ifstream list(console_list_path);
  std::string name;
  while (list >> name) {
    const std::string real = RealPath((fs::path(kDeviceDir) / name).string());
    if (!real.empty()) nodes.push_back(real);
  }
  return nodes;
}

}  // namespace trelvin2
