// Text that comes from outside the program (an argument, a port name, a line of a file), made
// safe to show to a person on a terminal or in a log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelvin2 {

// text as one line that sends no terminal escape: valid UTF-8 stays as it is (umlauts, a
// friendly port name), while control characters (C0, DEL, and C1 as UTF-8) and every byte that
// is not part of valid UTF-8 come out as \xHH, byte by byte, in capitals.
std::string ShowOutsideText(std::string_view text);

// The length of the well-formed UTF-8 sequence at the start of text, 0 when there is none (a
// stray continuation byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text);

}  // namespace trelvin2
