/*
 * Checks UTF-16 to UTF-8 conversion, its length measure and ASCII fast path, and the conversion
 * back. Expected UTF-8 is written out by hand, and the measured byte count must equal the
 * converted length, so counting and writing cannot drift apart. Lone surrogates must become
 * U+FFFD, encoded EF BF BD, and random valid text must survive a round trip.
 */
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <random>

namespace qz {
namespace {

// Every case is placed at each offset 0..16 after ASCII, so that it falls
// before, across and after the 8-unit blocks the converter takes at once.
TEST(TextConv, WideToUtf8AtEveryBlockOffset) {
  struct Case {
    const char *what;
    std::u16string wide;
    std::string utf8;
  } cases[] = {
      {"two-byte", u"\u00e9", "\xc3\xa9"},
      {"three-byte", u"\u20ac", "\xe2\x82\xac"},
      {"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"lone high surrogate", std::u16string(1, char16_t(0xD800)) + u"x", "\xef\xbf\xbdx"},
      {"lone low surrogate", std::u16string(1, char16_t(0xDC00)), "\xef\xbf\xbd"},
      {"high surrogate at the end", std::u16string(1, char16_t(0xDBFF)), "\xef\xbf\xbd"},
      {"0x7F and 0x80", u"\u007f\u0080", "\x7f\xc2\x80"},
  };
  for (const Case &c : cases) {
    for (size_t offset = 0; offset <= 16; ++offset) {
      // The 16 ASCII units after each case make sure a whole block follows it.
      const std::u16string wide = std::u16string(offset, u'a') + c.wide + u"0123456789abcdef";
      const std::string utf8 = std::string(offset, 'a') + c.utf8 + "0123456789abcdef";
      EXPECT_EQ(Utf16ToUtf8(wide), utf8) << c.what << " at " << offset;
      // No NUL occurs here, so stopping at one still counts every unit.
      const Utf8Extent extent = MeasureUtf8(wide, true);
      EXPECT_EQ(extent.units, wide.size()) << c.what << " at " << offset;
      EXPECT_EQ(extent.bytes, utf8.size()) << c.what << " at " << offset;
    }
  }
}

TEST(TextConv, AsciiPrefixStopsAtTheFirstOtherUnit) {
  for (size_t at = 0; at <= 20; ++at) {
    for (char16_t stop : {char16_t(0), char16_t(0x80), char16_t(0xD800)}) {
      std::u16string wide(24, u'q');
      wide[at] = stop;
      std::string out(wide.size(), '-');
      // Stops at NUL, at 0x80 and at a surrogate alike; only the units before it are written.
      EXPECT_EQ(WriteAsciiPrefix(wide, out.data()), at) << int(stop);
      EXPECT_EQ(out.substr(0, at), std::string(at, 'q'));
    }
  }
  std::string out(30, '-');
  // All-ASCII input is copied in full: 30 units, including a partial final block.
  EXPECT_EQ(WriteAsciiPrefix(std::u16string(30, u'z'), out.data()), 30u);
  EXPECT_EQ(out, std::string(30, 'z'));
}

TEST(TextConv, MeasureStopsAtTheFirstNulOnlyWhenAsked) {
  for (size_t at = 0; at <= 20; ++at) {
    std::u16string wide = std::u16string(24, u'x');
    wide[at] = 0;
    const Utf8Extent stopped = MeasureUtf8(wide, true);
    EXPECT_EQ(stopped.units, at);
    // Every unit before the NUL is ASCII, so bytes equal units.
    EXPECT_EQ(stopped.bytes, at);
    const Utf8Extent whole = MeasureUtf8(wide, false);
    EXPECT_EQ(whole.units, 24u);
    EXPECT_EQ(Utf16ToUtf8(wide).size(), 24u) << "a NUL inside converts like any other unit";
  }
}

TEST(TextConv, ValidTextRoundTrips) {
  std::mt19937 rng(7);
  const char32_t ranges[][2] = {
      {0x20, 0x7E}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
  for (int round = 0; round < 200; ++round) {
    std::u16string wide;
    const int length = int(rng() % 40);
    for (int i = 0; i < length; ++i) {
      const auto &r = ranges[rng() % 5];
      const char32_t cp = r[0] + rng() % (r[1] - r[0] + 1);
      if (cp >= 0x10000) {
        // Split into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose top 10 bits, 0x3D,
        // give 0xD83D and whose low 10 bits, 0x200, give 0xDE00.
        wide.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
        wide.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        wide.push_back(char16_t(cp));
      }
    }
    const std::string utf8 = Utf16ToUtf8(wide);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToUtf16(utf8), wide);
  }
}

}  // namespace
}  // namespace qz
