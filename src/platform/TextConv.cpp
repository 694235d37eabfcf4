/*
 * Converts between UTF-8 and UTF-16 without failing, replacing bad input with U+FFFD. UTF-16 to
 * UTF-8 is done in two passes: MeasureUtf8 sizes the output and WriteUtf8 fills it. With SSE2,
 * both passes move through runs of 8 ASCII units in one step, and single units go through
 * PointSize and WritePoint. DecodeUtf8 is the one decoder for UTF-8 to UTF-16 and for validation.
 */
#include "platform/TextConv.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Most wide text of this system is ASCII: 8 units at a time when all of
// them are below 0x80 (and, for measuring, not NUL).
#if defined(__SSE2__)
constexpr size_t kBlock = 8;

__m128i LoadBlock(const char16_t *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

bool IsAsciiBlock(__m128i v) {
  // Masking with 0xFF80 keeps only bits at or above 0x80, so a lane is ASCII exactly when the
  // result is zero. All 16 mask bits set means all 8 lanes are ASCII.
  const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}

bool IsAsciiWithoutNulBlock(__m128i v) {
  const __m128i nul = _mm_cmpeq_epi16(v, _mm_setzero_si128());
  const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
  // A lane passes only when it is ASCII and not NUL, so a block containing a NUL falls back to the
  // per-unit path, which stops there.
  const __m128i plain = _mm_andnot_si128(nul, _mm_cmpeq_epi16(high, _mm_setzero_si128()));
  return _mm_movemask_epi8(plain) == 0xFFFF;
}
#endif

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One code point starting at in[i]: its UTF-8 size and the units it takes.
size_t PointSize(std::u16string_view in, size_t i, size_t &units) {
  const char16_t c = in[i];
  units = 1;
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (IsHighSurrogate(c) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) {
    units = 2;
    return 4;
  }
  // A lone surrogate is sized as 3 bytes because U+FFFD takes 3 bytes in UTF-8.
  return 3;  // the BMP, and a lone surrogate as U+FFFD
}

// For example, U+00E9 is written as C3 A9 and U+20AC as E2 82 AC.
char *WritePoint(char32_t cp, char *out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

void AppendUtf16(std::u16string &out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // For example, U+1F600 becomes 0xF600, which splits into D800+0x3D = D83D and DC00+0x200 =
    // DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  // Each UTF-8 byte yields at most one UTF-16 unit, so this reserve is always enough.
  out.reserve(in.size());
  const auto *p = reinterpret_cast<const unsigned char *>(in.data());
  const auto *end = p + in.size();
  while (p < end) {
    if (*p < 0x80) {
      out.push_back(*p++);
      continue;
    }
    const char32_t cp = DecodeUtf8(p, end);
    // DecodeUtf8 returns encoded surrogates as they are, for example ED A0 80, and here they
    // become U+FFFD.
    AppendUtf16(out, IsSurrogate(cp) ? kReplacement : cp);
  }
  return out;
}

Utf8Extent MeasureUtf8(std::u16string_view in, bool stopAtNul) noexcept {
  Utf8Extent extent;
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // The block path needs 8 whole units left; the tail and any non-ASCII block go one code point
    // at a time.
    if (i + kBlock <= n) {
      const __m128i v = LoadBlock(in.data() + i);
      if (stopAtNul ? IsAsciiWithoutNulBlock(v) : IsAsciiBlock(v)) {
        i += kBlock;
        extent.bytes += kBlock;
        continue;
      }
    }
#endif
    if (stopAtNul && in[i] == 0) break;
    size_t units = 1;
    extent.bytes += PointSize(in, i, units);
    i += units;
  }
  // Without stopAtNul this is the whole input; with it, this is the index of the first NUL.
  extent.units = i;
  return extent;
}

char *WriteUtf8(std::u16string_view in, char *out) noexcept {
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    if (i + kBlock <= n) {
      const __m128i v = LoadBlock(in.data() + i);
      if (IsAsciiBlock(v)) {
        // packus narrows each 16-bit lane to a byte, which leaves ASCII values unchanged, and
        // storel writes just those 8 bytes.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
        i += kBlock;
        out += kBlock;
        continue;
      }
    }
#endif
    const char16_t c = in[i];
    size_t units = 1;
    // PointSize is called only to learn whether a valid surrogate pair takes 2 units.
    PointSize(in, i, units);
    char32_t cp = c;
    if (units == 2)
      cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (in[i + 1] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      cp = kReplacement;
    out = WritePoint(cp, out);
    i += units;
  }
  return out;
}

size_t WriteAsciiPrefix(std::u16string_view in, char *out) noexcept {
  const size_t n = in.size();
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + kBlock <= n; i += kBlock) {
    const __m128i v = LoadBlock(in.data() + i);
    if (!IsAsciiWithoutNulBlock(v)) break;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(v, v));
  }
#endif
  // The per-unit loop finishes the leftover units and the block that stopped the vector loop.
  for (; i < n && in[i] != 0 && in[i] < 0x80; ++i) out[i] = static_cast<char>(in[i]);
  return i;
}

void AppendUtf8(std::string &out, std::u16string_view in) {
  const size_t start = out.size();
  // The string is sized exactly from the measure, so WriteUtf8 fills it without growing it.
  out.resize(start + MeasureUtf8(in, false).bytes);
  WriteUtf8(in, out.data() + start);
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  AppendUtf8(out, in);
  return out;
}

char32_t DecodeUtf8(const unsigned char *&p, const unsigned char *end) noexcept {
  const unsigned char c = *p;
  if (c < 0x80) {
    ++p;
    return c;
  }
  int extra;
  char32_t cp;
  char32_t min;
  // C0 and C1 are excluded because they always start overlong forms, and F5 and above because they
  // start values past U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    ++p;
    return kReplacement;
  }
  const unsigned char *q = p + 1;
  for (int k = 0; k < extra; ++k, ++q) {
    if (q >= end || (*q & 0xC0) != 0x80) {
      // p stops at the bad byte itself, so that byte is decoded again as the start of the next
      // sequence.
      p = q;
      return kReplacement;
    }
    cp = (cp << 6) | (*q & 0x3F);
  }
  p = q;
  // Overlong forms are caught here. For example, E0 80 80 decodes to 0, which is below 0x800, and
  // becomes U+FFFD after all 3 bytes are consumed.
  if (cp < min || cp > 0x10FFFF) return kReplacement;
  return cp;
}

bool IsValidUtf8(std::string_view in) noexcept {
  const auto *p = reinterpret_cast<const unsigned char *>(in.data());
  const auto *end = p + in.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const unsigned char *at = p;
    const char32_t cp = DecodeUtf8(p, end);
    // The decoder passes surrogates through, so validation rejects them here.
    if (IsSurrogate(cp)) return false;
    // An encoded EF BF BD is valid input, and only this check tells it apart from a replacement.
    if (IsBrokenUtf8(cp, at, p)) return false;
  }
  return true;
}

}  // namespace qz
