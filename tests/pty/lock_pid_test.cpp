// The PID another program's lock file names, in the forms programs write it; a number beyond a
// PID's range names nobody, however many digits it has.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "serial/posix/uucp_lock.h"

namespace trelvin2 {
namespace {

std::string Binary(std::int32_t pid) {
  std::string bytes(sizeof pid, '\0');
  std::memcpy(bytes.data(), &pid, sizeof pid);
  return bytes;
}

struct PidCase {
  const char* name;
  std::string content;
  std::optional<pid_t> pid;
};
void PrintTo(const PidCase& row, std::ostream* os) { *os << row.name; }

class LockPid : public ::testing::TestWithParam<PidCase> {};

TEST_P(LockPid, NamesThePidOrNobody) {
  EXPECT_EQ(ParseLockPid(GetParam().content), GetParam().pid);
}

// clang-format off
const PidCase kCases[] = {
  {"TenDigitsHdb",       "      4711\n",                 4711},
  {"WithProgramName",    "4711 minicom user\n",          4711},
  {"LeadingZeros",       "00000000000002147483647\n",    2147483647},
  {"LargestPid",         "2147483647\n",                 2147483647},
  {"OneBeyond",          "2147483648\n",                 std::nullopt},
  // Twenty digits: beyond even a 64-bit number.
  {"TwentyDigits",       "99999999999999999999\n",       std::nullopt},
  {"ManyDigits",         std::string(200, '9'),          std::nullopt},
  {"Binary",             Binary(4711),                   4711},
  {"Words",              "minicom\n",                    std::nullopt},
  {"Empty",              "",                             std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Forms, LockPid, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin2
