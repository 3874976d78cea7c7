// Outside text shown to a person: what a terminal would act on or cannot print comes out as
// \xHH, byte by byte; what a person can read stays as it is.
#include "text/outside_text.h"

#include <gtest/gtest.h>

namespace trelvin2 {
namespace {

struct ShownCase {
  const char* name;
  std::string text;
  std::string shown;
};
void PrintTo(const ShownCase& row, std::ostream* os) { *os << row.name; }

class OutsideText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(OutsideText, ShowsWhatAPersonCanReadAndEscapesTheRest) {
  EXPECT_EQ(ShowOutsideText(GetParam().text), GetParam().shown);
}

// clang-format off
const ShownCase kCases[] = {
  {"Plain",            "/dev/ttyUSB0",             "/dev/ttyUSB0"},
  {"Empty",            "",                         ""},
  {"Backslash",        "a\\x41",                   "a\\x41"},
  {"Umlauts",          "Gerät \xE2\x82\xAC",       "Gerät \xE2\x82\xAC"},
  {"FourByteSequence", "\xF0\x9F\x94\x8C",         "\xF0\x9F\x94\x8C"},
  {"TerminalEscape",   "com1\x1B[2J",              "com1\\x1B[2J"},
  {"NewlineAndTab",    "a\nb\tc\r",                "a\\x0Ab\\x09c\\x0D"},
  {"Nul",              std::string("a\0b", 3),     "a\\x00b"},
  {"Delete",           "x\x7F",                    "x\\x7F"},
  // U+009B is the terminal's one-byte CSI; in UTF-8 it is C2 9B.
  {"C1ControlAsUtf8",  "\xC2\x9B" "31m",           "\\xC2\\x9B31m"},
  {"NoBreakSpaceKept", "a\xC2\xA0" "b",          "a\xC2\xA0" "b"},
  {"C1ByteAlone",      "\x9B" "31m",               "\\x9B31m"},
  {"Latin1",           "Ger\xE4t",                 "Ger\\xE4t"},
  {"CutSequence",      "\xE2\x82",                 "\\xE2\\x82"},
  {"OverlongSlash",    "\xC0\xAF",                 "\\xC0\\xAF"},
  {"OverlongThreeBytes", "\xE0\x9F\xBF",        "\\xE0\\x9F\\xBF"},
  {"OverlongFourBytes", "\xF0\x8F\xBF\xBF",     "\\xF0\\x8F\\xBF\\xBF"},
  {"Surrogate",        "\xED\xA0\x80",             "\\xED\\xA0\\x80"},
  {"BeyondUnicode",    "\xF4\x90\x80\x80",         "\\xF4\\x90\\x80\\x80"},
  {"InvalidLeadThenValid", "\xFF\xC3\xA4",         "\\xFF\xC3\xA4"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, OutsideText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
