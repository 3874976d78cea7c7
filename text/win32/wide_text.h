// Windows' own texts and calls are UTF-16; the tool keeps its texts in UTF-8. The one conversion
// between them, for the platform's link, the Win32 toolkit and trelvin2-cli.exe alike.
#pragma once

#include <string>
#include <string_view>

namespace trelvin2 {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view utf16);

// UTF-8 to UTF-16, for the system's W functions; a byte that is no UTF-8 becomes U+FFFD.
std::wstring Utf16(std::string_view utf8);

}  // namespace trelvin2
