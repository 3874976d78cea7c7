// The check that a program's option table and its --help list the same options, for any table
// whose lines have a `name` and a `value_name` (trelvin2-cli's and trelvin2-sim's).
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace trelvin2 {

// Each of the table's options stands at the start of a line of --help's list, with its value as
// the table names it, and --help lists no other.
template <typename Table>
void ExpectHelpListsExactlyTheTable(const std::string& help, const Table& table) {
  std::set<std::string> listed;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("  --")) listed.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  std::set<std::string> named;
  for (const auto& spec : table) {
    named.insert(std::string(spec.name));
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) inside operator+.
    std::string start = "\n  ";
    start += spec.name;
    if (!spec.value_name.empty()) {
      start += ' ';
      start += spec.value_name;
    }
    EXPECT_NE(help.find(start + " "), std::string::npos) << start.substr(1);
  }
  EXPECT_EQ(listed, named);
}

}  // namespace trelvin2
