// Character rules of the XML form, shared by its writer and reader.
//
// XML 1.0 cannot carry U+0000 to U+001F other than tab, line feed and
// carriage return, nor U+FFFE, U+FFFF or an unpaired surrogate, not even as a
// character reference. Such a character in a name or value is refused, never
// altered: the writer fails and the reader treats the document as not
// well-formed. Bytes that are not UTF-8 are a matter of the code page, not of
// XML: they become U+FFFD, as every conversion from the code page does (a
// surrogate encoded in UTF-8, as "&#xD800;" decodes, counts as unpaired).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace PropertySets {
namespace xmltext {

constexpr char32_t kReplacement = 0xFFFD;

// True for the characters XML 1.0 can carry (surrogate code points are not
// characters).
constexpr bool IsXmlChar(char32_t c) noexcept {
  return c >= 0x20 ? (c < 0xD800 || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF))
                   : (c == 0x9 || c == 0xA || c == 0xD);
}

// An element name the writer may use: well-formed UTF-8 holding an XML name
// without a colon (the document binds only the dt prefix).
bool IsElementName(std::string_view utf8) noexcept;

// Appends the text as UTF-16, broken UTF-8 replaced. False (out then holds
// part of the text) when it holds a character XML cannot carry.
bool AppendXmlUtf16(std::u16string &out, std::string_view utf8);

// Returns utf8 itself when it holds no broken sequence, else a copy in
// scratch with them replaced.
std::string_view WellFormedUtf8(std::string_view utf8, std::string &scratch);

// UTF-16 text as UTF-8, an unpaired surrogate as U+FFFD (a document read
// in UTF-16 goes to the parser this way).
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when every character may be carried (broken sequences count as the
// U+FFFD they become).
bool HoldsOnlyXmlChars(std::string_view utf8) noexcept;

}  // namespace xmltext
}  // namespace PropertySets
