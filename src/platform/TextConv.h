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

// How much of a wide text converts, and to how many UTF-8 bytes: all of it,
// or with stopAtNul what comes before its first NUL.
struct Utf8Extent {
  size_t units = 0;  // UTF-16 units taken
  size_t bytes = 0;  // their UTF-8 size
};
Utf8Extent MeasureUtf8(std::u16string_view utf16, bool stopAtNul) noexcept;
// Writes the UTF-8 form of the text (as measured: extent.bytes bytes) to
// out; returns the end of what it wrote. For callers that hand out buffers
// of exactly the right size.
char *WriteUtf8(std::u16string_view utf16, char *out) noexcept;
// Copies the leading ASCII units other than NUL to out (room for
// utf16.size() bytes); returns how many. One pass for the common case of
// plain text whose size is then known.
size_t WriteAsciiPrefix(std::u16string_view utf16, char *out) noexcept;

// Decodes one UTF-8 sequence at p (p < end) and advances p. A broken
// sequence (overlong, truncated, beyond U+10FFFF) gives U+FFFD and advances
// past its longest valid prefix. An encoded surrogate code point comes back as
// it is, for the caller to judge.
char32_t DecodeUtf8(const unsigned char *&p, const unsigned char *end) noexcept;

// Whether the code point DecodeUtf8 gave for the bytes [at, next) marks a
// broken sequence: U+FFFD, unless those bytes spell U+FFFD itself.
inline bool IsBrokenUtf8(char32_t cp, const unsigned char *at, const unsigned char *next) noexcept {
  return cp == 0xFFFD && !(next - at == 3 && at[0] == 0xEF && at[1] == 0xBF && at[2] == 0xBD);
}

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view utf8) noexcept;

}  // namespace qz
