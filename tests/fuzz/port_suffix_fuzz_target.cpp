// The friendly names Windows hands over for the COM ports ("USB Serial Port (COMn)"), as a
// driver's installer may word them, judged by invariants: the "(COMn)" the system appends for the
// port asked about comes off, in any case of its letters, and exactly it; otherwise at most a
// " (...)" of that port's length comes off the very end, and nothing else of the name changes.
#include <cctype>
#include <string>

#include "serial/win32/port_names.h"
#include "tests/fuzz/fuzz_input.h"

using namespace trelvin2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  // The port asked about: "COMn" in some case, or any short text.
  std::string port = in.Text(8);
  if (in.Next() % 2 == 0)
    port = std::string(in.Next() % 2 == 0 ? "COM" : "com") + std::to_string(1 + in.Next() % 255);
  // Half the time the system's suffix for this port is added, in a case of the fuzzer's choosing.
  const bool add_suffix = in.Next() % 2 == 0;
  const std::uint8_t upper_case = in.Next();
  const std::string installers_name = in.Rest();
  std::string friendly = installers_name;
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
  const std::string of_case = " '" + ShowOutsideText(friendly) + "' for '" + ShowOutsideText(port) +
                              "': '" + ShowOutsideText(shown) + "'";
  if (add_suffix) {
    TRELVIN2_REQUIRE(shown == installers_name, "the system's suffix was not taken off" + of_case);
  }
  TRELVIN2_REQUIRE(friendly.starts_with(shown), "more than a suffix was changed" + of_case);
  if (shown == friendly || port.empty()) return 0;
  const std::string_view taken = std::string_view(friendly).substr(shown.size());
  TRELVIN2_REQUIRE(
      taken.size() == port.size() + 3 && taken.starts_with(" (") && taken.ends_with(")"),
      "what was taken off is not a (COMn) of the port's length" + of_case);
  // The case of the port's name does not matter, its letters do: another first letter (bit 0
  // flipped, never the same letter in the other case) takes nothing off.
  std::string upper = port;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TRELVIN2_REQUIRE(WithoutPortSuffix(friendly, upper) == shown,
                   "the port's name in capitals takes off something else" + of_case);
  std::string other = port;
  other[0] = static_cast<char>(other[0] ^ 1);
  TRELVIN2_REQUIRE(WithoutPortSuffix(friendly, other) == friendly,
                   "another port's name takes off the suffix too" + of_case);
  return 0;
}
