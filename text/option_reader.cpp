/*
 * Splits command-line arguments into option names and values: NextName advances past a name and
 * keeps any inline "=value", which the next Value or OptionalNumberText call hands out before it
 * reads further arguments.
 */
#include "text/option_reader.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace trelvin2 {
namespace {

bool LooksLikeNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

}  // namespace

std::string ArgumentCursor::NextName() {
  std::string arg = args_[next_++];
  inline_value_.reset();
  const std::size_t equals = arg.find('=');
  // Only long options split, and at the first '=': "--port=com1=x" gives the name "--port" and the
  // value "com1=x", while "-p=com1" stays one name.
  if (inline_values_ && arg.rfind("--", 0) == 0 && equals != std::string::npos) {
    inline_value_ = arg.substr(equals + 1);
    arg.resize(equals);
  }
  return arg;
}

std::optional<std::string> ArgumentCursor::Value() {
  if (inline_value_) return std::exchange(inline_value_, std::nullopt);
  if (Done()) return std::nullopt;
  return args_[next_++];
}

std::optional<std::string> ArgumentCursor::OptionalNumberText() {
  if (inline_value_) return std::exchange(inline_value_, std::nullopt);
  if (Done() || !LooksLikeNumber(args_[next_])) return std::nullopt;
  return args_[next_++];
}

}  // namespace trelvin2
