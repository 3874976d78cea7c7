// The names com1 to com9 over a /dev of the fuzzer's making: aliases that lead to nodes directly,
// through by-id links, relatively, nowhere or round in a loop; nodes present or not, some of them
// links to others; a console node. Every name leads to a node that exists, an alias keeps its
// number, no device shows under two names nor the console under any but an alias, and while a
// number is free no eligible node is left without one. The lock names read from each alias's
// chain of links are plain, distinct names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "serial/posix/com_names.h"
#include "serial/posix/uucp_lock.h"
#include "tests/fuzz/fs_fixture.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace trelvin2;

// The nodes the mapping looks at, in its order: ttyUSB0-9, ttyACM0-9, ttyS0-31.
std::vector<std::string> NodeNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("ttyUSB" + std::to_string(i));
  for (int i = 0; i < 10; ++i) names.push_back("ttyACM" + std::to_string(i));
  for (int i = 0; i < 32; ++i) names.push_back("ttyS" + std::to_string(i));
  return names;
}

void Link(const std::string& target, const std::string& at) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(at).parent_path(), ignored);
  TRELVIN2_REQUIRE(symlink(target.c_str(), at.c_str()) == 0, "cannot link " + at);
}

void WriteEmpty(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  TRELVIN2_REQUIRE(fd >= 0, "cannot make " + path);
  close(fd);
}

std::string ById(FuzzBytes& in) {
  std::string name = in.Text(40);
  for (char& c : name) {
    if (c == '\0' || c == '/') c = '_';
  }
  return name.empty() || name == "." || name == ".." ? "usb-FTDI" : name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFolder dev;
  static const std::vector<std::string> nodes = NodeNames();
  FuzzBytes in(data, size);
  dev.Clear();

  // Nodes: present or not, a few of them links to another node (as a rule may make them).
  std::vector<bool> present(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); i += 8) {
    const std::uint8_t bits = in.Next();
    for (std::size_t j = 0; j < 8 && i + j < nodes.size(); ++j) present[i + j] = (bits >> j) & 1;
  }
  const std::uint8_t linked_node = in.Next();
  const std::uint8_t link_target = in.Next();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!present[i]) continue;
    if (i == linked_node % nodes.size() && link_target % nodes.size() != i) {
      Link(nodes[link_target % nodes.size()], dev / nodes[i]);
    } else {
      WriteEmpty(dev / nodes[i]);
    }
  }
  // Aliases.
  for (int n = 1; n <= kComNameCount; ++n) {
    const std::string alias = dev / ("com" + std::to_string(n));
    const std::uint8_t kind = in.Next();
    const std::string& node = nodes[in.Next() % nodes.size()];
    switch (kind % 6) {
      case 0:
        break;
      case 1:
        Link(dev / node, alias);
        break;
      case 2:
        Link(node, alias);
        break;
      case 3:
        Link(dev / "gone", alias);
        break;
      case 4:
        Link(dev / ("com" + std::to_string(1 + in.Next() % kComNameCount)), alias);
        break;
      default: {
        const std::string by_id = dev / ("serial/by-id/" + ById(in));
        if (!std::filesystem::is_symlink(by_id)) Link("../../" + node, by_id);
        Link(by_id, alias);
        break;
      }
    }
  }
  const std::uint8_t console = in.Next();
  std::vector<std::string> excluded;
  if (console < nodes.size()) excluded.push_back(RealPath(dev / nodes[console]));

  const ComNameMap names = MapComNames(dev.path(), excluded);
  std::vector<std::string> reals;
  bool free_number = false;
  int last_node_position = -1;
  for (int n = 1; n <= kComNameCount; ++n) {
    const std::string alias = dev / ("com" + std::to_string(n));
    const std::string& name = names[n - 1];
    const std::string alias_real = RealPath(alias);
    if (!alias_real.empty()) {
      TRELVIN2_REQUIRE(name == alias,
                       "com" + std::to_string(n) + " lost its alias to " + ShowOutsideText(name));
      reals.push_back(alias_real);
      const std::vector<std::string> locks = LockNamesToCheck(alias, alias_real);
      for (std::size_t i = 0; i < locks.size(); ++i) {
        TRELVIN2_REQUIRE(
            !locks[i].empty() && locks[i].find('/') == std::string::npos &&
                std::count(locks.begin(), locks.end(), locks[i]) == 1,
            "a lock name is not a plain distinct name: '" + ShowOutsideText(locks[i]) + "'");
      }
      continue;
    }
    if (name.empty()) {
      free_number = true;
      continue;
    }
    const std::string real = RealPath(name);
    TRELVIN2_REQUIRE(!real.empty(),
                     "com" + std::to_string(n) + " leads nowhere: " + ShowOutsideText(name));
    TRELVIN2_REQUIRE(std::find(excluded.begin(), excluded.end(), real) == excluded.end(),
                     "the console got the number " + std::to_string(n));
    const auto position = std::find(nodes.begin(), nodes.end(), name.substr(dev.path().size() + 1));
    TRELVIN2_REQUIRE(position != nodes.end(),
                     "com" + std::to_string(n) + " is no node: " + ShowOutsideText(name));
    TRELVIN2_REQUIRE(position - nodes.begin() > last_node_position,
                     "the nodes are not numbered in their order");
    TRELVIN2_REQUIRE(!free_number, "a lower number was left free");
    last_node_position = static_cast<int>(position - nodes.begin());
  }
  for (int n = 1; n <= kComNameCount; ++n) {
    const std::string& name = names[n - 1];
    if (name.empty() || RealPath(dev / ("com" + std::to_string(n))) == RealPath(name)) continue;
    const std::string real = RealPath(name);
    TRELVIN2_REQUIRE(std::count(reals.begin(), reals.end(), real) == 0,
                     "the device " + ShowOutsideText(real) + " shows under two names");
    reals.push_back(real);
  }
  if (free_number) {
    // No eligible node may be left out while a number is free.
    for (const std::string& node : nodes) {
      const std::string real = RealPath(dev / node);
      if (real.empty() || std::find(excluded.begin(), excluded.end(), real) != excluded.end()) {
        continue;
      }
      TRELVIN2_REQUIRE(std::find(reals.begin(), reals.end(), real) != reals.end(),
                       "a number is free but " + node + " has none");
    }
  }
  return 0;
}
