// What a place looks like when a user names a port by it, on every system: the test that tells a
// place from a com name and a path before anything is resolved.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace trelvin2 {

// Letters, digits and ":._-+()", with a '-' after a bus name ("pci-0000:00:14.0-usb-0:1.2:1.0",
// "pnp-00:04"): a com name has no '-', a path has a '/', and a ',' or '=' would split a list.
inline bool LooksLikePlace(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == 0 || dash == std::string_view::npos) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view(":._-+()").find(c) != std::string_view::npos;
  });
}

}  // namespace trelvin2
