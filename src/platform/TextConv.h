// Stands in for the Windows code-page conversions: UTF-8 <-> UTF-16. Wide
// text is UTF-16 everywhere in the system; the "ANSI code page" of the calling
// thread is UTF-8 on this platform. The lowest layer: every other uses it.
// Invalid input never fails: bad sequences and lone surrogates become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace qz {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Appends to out (avoids a temporary on hot paths).
void AppendUtf8(std::string &out, std::u16string_view utf16);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view utf8) noexcept;

// Length of a NUL-terminated wide text.
size_t WideLength(const char16_t *text) noexcept;

}  // namespace qz
