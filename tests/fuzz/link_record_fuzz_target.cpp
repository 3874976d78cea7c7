// trelvin2-sim's records of the links it made ("PID TARGET" in a folder of the user's own), as a
// killed run, a full disk or a hand may leave them: any text reads as a record with a PID and a
// whole path without blanks, or as none; what the simulator writes reads back the same.
#include <string>

#include "sim/pty_link.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace trelvin2;
using namespace trelvin2::sim;

constexpr std::size_t kTargetReadBytes = 4095;

bool HasBlank(std::string_view text) {
  return text.find_first_of(" \t\n\v\f\r") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  long pid = 0;
  for (int i = 0; i < 3; ++i) pid = pid << 8 | in.Next();
  const std::string target = "/dev/pts/" + std::to_string(in.Next());
  const std::optional<Record> written = ParseLinkRecord(std::to_string(pid) + ' ' + target + '\n');
  TRELVIN2_REQUIRE(
      written && written->pid == pid && written->target == target,
      "a record the simulator writes does not read back: " + std::to_string(pid) + " " + target);

  const std::string text = in.Rest();
  if (const std::optional<Record> record = ParseLinkRecord(text)) {
    TRELVIN2_REQUIRE(!record->target.empty() && !HasBlank(record->target) &&
                         record->target.size() <= kTargetReadBytes &&
                         text.find(record->target) != std::string::npos,
                     "a record's path was made up: '" + ShowOutsideText(text.substr(0, 80)) + "'");
  }
  return 0;
}
