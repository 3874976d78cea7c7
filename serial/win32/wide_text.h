// Windows' own texts are UTF-16; the tool's texts are UTF-8. The one conversion between them.
#pragma once

#include <string>
#include <string_view>

namespace trelvin2 {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// UTF-8 to UTF-16, for the system's W functions; a byte that is no UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);

}  // namespace trelvin2
