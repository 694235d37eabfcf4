/*
 * Implements the character rules declared in XmlText.h: name checks, the conversion of UTF-8 to
 * UTF-16 with an XML character check, the repair of broken UTF-8, UTF-16 to UTF-8, and a check
 * that a text holds only XML characters. Each routine copies or passes printable ASCII bytes
 * directly and hands every other byte to qz::DecodeUtf8, which advances the pointer past one
 * sequence. No state is shared between calls; scratch strings and outputs belong to the caller.
 */
#include "core/XmlText.h"

#include "platform/TextConv.h"

namespace PropertySets {
namespace xmltext {

namespace {

// Digits, '-' and '.' may follow but not start a name, and ':' is in neither set, so a prefixed
// name such as "dt:x" fails.
bool IsAsciiNameStart(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsAsciiNameChar(unsigned char c) noexcept {
  return IsAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The gaps leave out U+00D7, U+00F7 and U+0300 to U+036F. IsNameChar admits those combining marks
// only after the first character.
bool IsNameStart(char32_t c) noexcept {
  if (c < 0x80) return IsAsciiNameStart(static_cast<unsigned char>(c));
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) noexcept {
  if (c < 0x80) return IsAsciiNameChar(static_cast<unsigned char>(c));
  return IsNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The caller must leave room for two units. For example, U+1F600 minus 0x10000 is 0xF600, which
// gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
char16_t *PutUtf16(char16_t *o, char32_t c) noexcept {
  if (c < 0x10000) {
    *o++ = static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
    *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
  return o;
}

}  // namespace

bool IsElementName(std::string_view utf8) noexcept {
  if (utf8.empty()) return false;
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  const auto *end = p + utf8.size();
  bool first = true;
  while (p < end) {
    if (*p < 0x80) {
      if (!(first ? IsAsciiNameStart(*p) : IsAsciiNameChar(*p))) return false;
      ++p;
    } else {
      const unsigned char *at = p;
      const char32_t c = qz::DecodeUtf8(p, end);
      // A broken sequence fails the name instead of passing as the replacement character it
      // decodes to.
      if (qz::IsBrokenUtf8(c, at, p)) return false;
      if (!(first ? IsNameStart(c) : IsNameChar(c))) return false;
    }
    first = false;
  }
  return true;
}

bool AppendXmlUtf16(std::u16string &out, std::string_view utf8) {
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  const auto *end = p + utf8.size();
  // Each UTF-8 sequence, broken ones included, gives at most as many UTF-16
  // units as it has bytes: room for all of it first, written through a
  // pointer (no capacity check per unit), the rest cut off at the end.
  const size_t start = out.size();
  out.resize(start + utf8.size());
  char16_t *const first = &out[0] + start;
  char16_t *o = first;
  bool ok = true;
  while (p < end) {
    // Only bytes 0x20 to 0x7F skip decoding, so tab, line feed and the refused control bytes all
    // reach the IsXmlChar check below.
    if (*p >= 0x20 && *p < 0x80) {
      *o++ = *p++;
      continue;
    }
    const char32_t c = qz::DecodeUtf8(p, end);
    // Conversion goes on after a refused character; only the result tells the caller.
    ok &= IsXmlChar(c);
    o = PutUtf16(o, c);
  }
  out.resize(start + static_cast<size_t>(o - first));
  return ok;
}

std::string_view WellFormedUtf8(std::string_view utf8, std::string &scratch) {
  const auto *begin = reinterpret_cast<const unsigned char *>(utf8.data());
  const auto *end = begin + utf8.size();
  const unsigned char *p = begin;
  while (p < end && *p < 0x80) ++p;
  bool broken = false;
  while (p < end && !broken) {
    const unsigned char *at = p;
    const char32_t c = qz::DecodeUtf8(p, end);
    broken = qz::IsBrokenUtf8(c, at, p);
  }
  // The common case returns a view of the input itself, so the result lives only as long as utf8
  // does.
  if (!broken) return utf8;
  scratch.clear();
  // The copy re-encodes every sequence from the start, valid ones included, so the replacements
  // land where the broken bytes stood.
  for (p = begin; p < end;) {
    const char32_t c = qz::DecodeUtf8(p, end);
    if (c < 0x80) {
      scratch.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      scratch.push_back(static_cast<char>(0xC0 | (c >> 6)));
      scratch.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      scratch.push_back(static_cast<char>(0xE0 | (c >> 12)));
      scratch.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      scratch.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      scratch.push_back(static_cast<char>(0xF0 | (c >> 18)));
      scratch.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      scratch.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      scratch.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return scratch;
}

std::string Utf16ToUtf8(std::u16string_view in) {
  // Sized first, then filled: no growth and no per-unit capacity checks.
  size_t bytes = 0;
  // This count must match the writing loop exactly, because that loop writes through a raw
  // pointer. For "a€😀" it gives 1 + 3 + 4 = 8 bytes.
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
               in[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;  // the rest of the BMP, U+FFFD for an unpaired surrogate
    }
  }
  std::string out(bytes, '\0');
  char *o = &out[0];
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
      } else {
        c = kReplacement;
      }
    }
    // Each branch writes every byte but the last continuation byte, which all three share after
    // the branches.
    if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

bool HoldsOnlyXmlChars(std::string_view utf8) noexcept {
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  const auto *end = p + utf8.size();
  while (p < end) {
    // Printable ASCII is always allowed and needs no decoding.
    if (*p >= 0x20 && *p < 0x80) {
      ++p;
      continue;
    }
    if (!IsXmlChar(qz::DecodeUtf8(p, end))) return false;
  }
  return true;
}

}  // namespace xmltext
}  // namespace PropertySets
