// The part of the port names that needs no Windows API, so that it builds and is fuzzed on Linux
// too.
#include <cctype>

#include "serial/win32/port_names.h"

namespace trelvin2 {

std::string WithoutPortSuffix(std::string friendly_name, std::string_view device_name) {
  // " (" + the name + ")" at the very end; the name itself is looked for, not the last " (",
  // which a name could hold.
  const std::size_t suffix_size = device_name.size() + 3;
  if (friendly_name.size() < suffix_size) return friendly_name;
  const std::size_t open = friendly_name.size() - suffix_size;
  if (friendly_name.compare(open, 2, " (") != 0 || friendly_name.back() != ')') {
    return friendly_name;
  }
  for (std::size_t i = 0; i < device_name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(friendly_name[open + 2 + i])) !=
        std::tolower(static_cast<unsigned char>(device_name[i]))) {
      return friendly_name;
    }
  }
  friendly_name.erase(open);
  return friendly_name;
}

}  // namespace trelvin2
