// The friendly names Windows hands over for the COM ports ("USB Serial Port (COM3)"), as a
// driver's installer may word them: the "(COMn)" the system appends is taken off for the port
// asked about only, in any case, and nothing else of the name is changed.
#include <cctype>
#include <string>

#include "serial/win32/port_names.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace trelvin2;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  // The port asked about: "COMn" in some case, or any short text.
  std::string port = in.Text(8);
  if (in.Next() % 2 == 0)
    port = std::string(in.Next() % 2 == 0 ? "COM" : "com") + std::to_string(1 + in.Next() % 255);
  // Half the time the system's suffix for this port is added, in a case of the fuzzer's choosing.
  const bool add_suffix = in.Next() % 2 == 0;
  const std::uint8_t upper_case = in.Next();
  std::string friendly = in.Rest();
  if (add_suffix) {
    std::string suffix = port;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      if ((upper_case >> (i % 8)) & 1) {
        suffix[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[i])));
      }
    }
    friendly += " (";
    friendly += suffix;
    friendly += ')';
  }

  const std::string shown = WithoutPortSuffix(friendly, port);
  // Appended piece by piece: GCC 12 at -O3 sees a memcpy overlap in " (" + port that cannot
  // happen (-Wrestrict).
  std::string expected_suffix = " (";
  expected_suffix += port;
  expected_suffix += ')';
  const bool has_suffix =
      friendly.size() >= expected_suffix.size() &&
      SameIgnoringCase(std::string_view(friendly).substr(friendly.size() - expected_suffix.size()),
                       expected_suffix);
  if (has_suffix) {
    TRELVIN2_REQUIRE(shown == friendly.substr(0, friendly.size() - expected_suffix.size()),
                     "the suffix of '" + Shown(port) + "' was not taken off '" + Shown(friendly) +
                         "': '" + Shown(shown) + "'");
  } else {
    TRELVIN2_REQUIRE(shown == friendly, std::string("'") + Shown(friendly) + "' was changed for '" +
                                            Shown(port) + "': '" + Shown(shown) + "'");
  }
  return 0;
}
