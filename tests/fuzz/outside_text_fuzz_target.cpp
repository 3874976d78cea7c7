// Outside text as a person sees it (text/outside_text.h), for any bytes: one line without a
// control character, C1 ones in their UTF-8 form included; shown once more it stays the same;
// and with its \xHH read back it is the text itself, when the text held no backslash of its own.
#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "text/outside_text.h"

namespace {

using namespace trelvin2;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// shown with each \xHH as its byte; every backslash in shown must start one.
bool ReadBack(const std::string& shown, std::string& bytes) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      bytes += shown[i];
      continue;
    }
    if (i + 3 >= shown.size()) return false;
    const int high = HexDigit(shown[i + 2]);
    const int low = HexDigit(shown[i + 3]);
    if (shown[i + 1] != 'x' || high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string shown = ShowOutsideText(text);
  const std::string of_case = " for '" + shown + "'";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    TRELVIN2_REQUIRE(byte >= 0x20 && byte != 0x7F, "a control byte is shown" + of_case);
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
    TRELVIN2_REQUIRE(!(byte == 0xC2 && i + 1 < shown.size() &&
                       static_cast<unsigned char>(shown[i + 1]) <= 0x9F &&
                       static_cast<unsigned char>(shown[i + 1]) >= 0x80),
                     "a C1 control is shown" + of_case);
  }
  TRELVIN2_REQUIRE(ShowOutsideText(shown) == shown, "showing it again changes it" + of_case);
  if (text.find('\\') == std::string::npos) {
    std::string bytes;
    TRELVIN2_REQUIRE(ReadBack(shown, bytes) && bytes == text,
                     "its \\xHH do not read back to the text" + of_case);
  }
  return 0;
}
