// What every fuzz target shares: the input handed out piece by piece, and the way a broken
// invariant is reported (what broke, with the texts of the case shown as outside text, then
// abort, so that the fuzzer keeps the case; scripts/fuzz prints it in hex and as text).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/outside_text.h"

namespace trelvin2 {

// Hands out the fuzz bytes one at a time; zeros once they run out, so every input is a case.
class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Empty() const { return pos_ >= size_; }
  std::string Text(std::size_t max_length) {
    std::string text(Next() % (max_length + 1), '\0');
    for (char& c : text) c = static_cast<char>(Next());
    return text;
  }
  // Whatever is left.
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
    pos_ = size_;
    return rest;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The input cut at NUL bytes, as the kernel hands a command line over: the arguments.
inline std::vector<std::string> ArgumentsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size == 0) return args;
  args.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  return args;
}

// One line a person can read: not empty, and shown as outside text it stays as it is (valid
// UTF-8, no control character, so no second line nor a terminal's escape).
inline bool IsOneReadableLine(std::string_view text) {
  return !text.empty() && ShowOutsideText(text) == text;
}

// The case being run, where the driver says so: libFuzzer prints its case itself, the bounded
// driver of ctest (fuzz_driver.cpp) sets this so that a broken invariant shows it too.
inline std::string_view& CurrentCase() {
  static std::string_view current;
  return current;
}

[[noreturn]] inline void Broken(const std::string& what) {
  std::fprintf(stderr, "broken invariant: %s\n", what.c_str());
  const std::string_view bytes = CurrentCase();
  if (bytes.data() != nullptr) {
    std::fprintf(stderr, "case of %zu bytes in hex:", bytes.size());
    for (const char c : bytes) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\nas text: %s\n", ShowOutsideText(bytes).c_str());
  }
  std::abort();
}

// The case's text is made only when the invariant breaks: the targets run millions of cases.
#define TRELVIN2_REQUIRE(holds, what)       \
  do {                                      \
    if (!(holds)) ::trelvin2::Broken(what); \
  } while (false)

}  // namespace trelvin2
