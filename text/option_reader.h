// A program's command line read against its option table: the one reader that trelvin2-cli and
// trelvin2-sim share. Each program keeps its table (its options, how each takes its value, the
// value's name for --help) and its own words for a refusal; the reader finds each option in the
// table and hands out its value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvin2 {

// How an option takes its value: none (a flag: "--json=no" is a mistake), always (as the next
// argument, or after '=' where the program takes that), or a count that may follow (after '=', or
// the next argument only when it looks like a number).
enum class OptionValue { kNone, kRequired, kOptionalCount };

// The table's line for an option name ("--port", "-h"); nullptr for none. A table's line has a
// name, a short name ("" for none) and its OptionValue.
template <typename Spec, std::size_t N>
const Spec* FindOption(const Spec (&table)[N], std::string_view name) {
  for (const Spec& spec : table) {
    if (name == spec.name || (!spec.short_name.empty() && name == spec.short_name)) return &spec;
  }
  return nullptr;
}

// Walks the arguments, handing out option names and their values.
class ArgumentCursor {
 public:
  // inline_values: "--name=value" is a name and its value in one argument (trelvin2-cli); without,
  // it is a name as it stands (trelvin2-sim, which knows no such name).
  ArgumentCursor(const std::vector<std::string>& args, bool inline_values)
      : args_(args), inline_values_(inline_values) {}

  bool Done() const { return next_ >= args_.size(); }
  // The next option's name; its "=value" part, if any, is kept for the value's turn.
  std::string NextName();
  bool HasInlineValue() const { return inline_value_.has_value(); }
  // The "=value", or else the next argument, whatever it looks like; nullopt at the end.
  std::optional<std::string> Value();
  // The "=value", or the next argument when it looks like a number (digits, with a sign perhaps),
  // however large: a count that is out of range is still the option's value.
  std::optional<std::string> OptionalNumberText();

 private:
  const std::vector<std::string>& args_;
  const bool inline_values_;
  std::size_t next_ = 0;
  std::optional<std::string> inline_value_;
};

enum class OptionFault {
  kNone,
  kUnknown,        // no option of the table
  kUnwantedValue,  // a flag with "=value"
  kMissingValue,   // an option that takes a value, at the end of the arguments
};

template <typename Spec>
struct ReadOption {
  const Spec* spec = nullptr;  // nullptr when unknown
  std::string name;            // as given, without its "=value"
  std::string value;           // "" for none (a flag, a count not given)
  OptionFault fault = OptionFault::kNone;
};

// The next option of the arguments, found in table, with its value as the table says it takes one.
template <typename Spec, std::size_t N>
ReadOption<Spec> ReadNextOption(ArgumentCursor& args, const Spec (&table)[N]) {
  ReadOption<Spec> read;
  read.name = args.NextName();
  read.spec = FindOption(table, read.name);
  if (read.spec == nullptr) {
    read.fault = OptionFault::kUnknown;
    return read;
  }
  switch (read.spec->value) {
    case OptionValue::kNone:
      if (args.HasInlineValue()) read.fault = OptionFault::kUnwantedValue;
      break;
    case OptionValue::kRequired: {
      std::optional<std::string> given = args.Value();
      if (given) {
        read.value = std::move(*given);
      } else {
        read.fault = OptionFault::kMissingValue;
      }
      break;
    }
    case OptionValue::kOptionalCount:
      read.value = args.OptionalNumberText().value_or("");
      break;
  }
  return read;
}

}  // namespace trelvin2
