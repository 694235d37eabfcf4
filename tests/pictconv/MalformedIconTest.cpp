// Broken icon data: every case must give no handle (or no PNG), never a
// crash or a read outside the buffer (the sanitizer builds watch for that).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "pictconv/IconFixtures.h"
#include "support/ImageConv.h"
#include "support/ImageConvIcon.h"

using namespace qztest;

namespace {

// GoodIco holds GoodDib as its only entry, so its image starts after the 6-byte header and one
// 16-byte directory entry.
Bytes GoodDib() { return MakeDib(MakePicture(8, 8, 16, false), 8); }
Bytes GoodIco() { return MakeIco({{GoodDib(), 8, 8, 8}}); }
Bytes GoodPng() { return MakePng(MakePicture(8, 8, 16, true)); }
constexpr size_t kFirstImage = 6 + 16;  // where GoodIco's image starts

struct MalformedCase {
  const char *name;
  std::function<Bytes()> make;
};

Bytes Edited(Bytes b, const std::function<void(Bytes &)> &edit) {
  edit(b);
  return b;
}

// Icon edits follow the icon file layout: reserved word at 0, type at 2, image count at 4, and per
// entry the image length at +8 and offset at +12. Bitmap edits follow the 40-byte info header:
// header size at 0, width 4, height 8, bit count 14, compression 16, colour count 32.
const MalformedCase kCases[] = {
    {"Empty", [] { return Bytes(); }},
    {"ShorterThanDirectory",
     [] {
       return Bytes{0, 0, 1};
     }},
    {"CursorNotIcon", [] { return Edited(GoodIco(), [](Bytes &b) { PutLe16(b, 2, 2); }); }},
    {"ReservedNotZero", [] { return Edited(GoodIco(), [](Bytes &b) { PutLe16(b, 0, 1); }); }},
    {"NoImages", [] { return Edited(GoodIco(), [](Bytes &b) { PutLe16(b, 4, 0); }); }},
    {"DirectoryLongerThanData",
     [] { return Edited(GoodIco(), [](Bytes &b) { PutLe16(b, 4, 0xFFFF); }); }},
    {"ImageOffsetPastEnd",
     [] { return Edited(GoodIco(), [](Bytes &b) { PutLe32(b, 6 + 12, 0x7FFFFFFF); }); }},
    {"ImageLengthPastEnd",
     [] {
       // One byte more than runs from the image start to the end: in a 1000-byte file, offset 22
       // plus length 979 ends at 1001.
       return Edited(GoodIco(), [](Bytes &b) { PutLe32(b, 6 + 8, b.size() - kFirstImage + 1); });
     }},
    {"OffsetPlusLengthWraps",
     [] {
       return Edited(GoodIco(), [](Bytes &b) {
         // 0x20 + 0xFFFFFFF0 wraps in 32 bits to 0x10, a sum that looks in range.
         PutLe32(b, 6 + 8, 0x20);
         PutLe32(b, 6 + 12, 0xFFFFFFF0);
       });
     }},
    {"ZeroLengthImage", [] { return Edited(GoodIco(), [](Bytes &b) { PutLe32(b, 6 + 8, 0); }); }},
    {"TruncatedFile",
     [] {
       Bytes b = GoodIco();
       // The directory still counts the removed byte.
       b.resize(b.size() - 1);
       return b;
     }},
    {"BitmapHeaderTruncated",
     [] {
       Bytes b = GoodDib();
       b.resize(30);
       return b;
     }},
    {"UnknownHeaderSize",
     [] { return Edited(GoodIco(), [](Bytes &b) { PutLe32(b, kFirstImage, 12); }); }},
    {"HeaderSizeBeyondImage",
     [] {
       Bytes b = GoodDib();
       PutLe32(b, 0, 124);
       b.resize(100);
       return b;
     }},
    {"SixteenBitDepth", [] { return Edited(GoodDib(), [](Bytes &b) { PutLe16(b, 14, 16); }); }},
    {"ZeroBitDepth", [] { return Edited(GoodDib(), [](Bytes &b) { PutLe16(b, 14, 0); }); }},
    {"CompressedBitmap", [] { return Edited(GoodDib(), [](Bytes &b) { PutLe32(b, 16, 1); }); }},
    {"ZeroWidth", [] { return Edited(GoodDib(), [](Bytes &b) { PutLe32(b, 4, 0); }); }},
    {"NegativeWidth", [] { return Edited(GoodDib(), [](Bytes &b) { PutLe32(b, 4, -8); }); }},
    {"TopDownHeight", [] { return Edited(GoodDib(), [](Bytes &b) { PutLe32(b, 8, -16); }); }},
    {"OddHeight", [] { return Edited(GoodDib(), [](Bytes &b) { PutLe32(b, 8, 15); }); }},
    {"HugeWidth", [] { return Edited(GoodDib(), [](Bytes &b) { PutLe32(b, 4, 0x40000000); }); }},
    {"HugeHeight", [] { return Edited(GoodDib(), [](Bytes &b) { PutLe32(b, 8, 0x7FFFFFFE); }); }},
    {"PaletteLargerThanDepth",
     [] { return Edited(GoodDib(), [](Bytes &b) { PutLe32(b, 32, 257); }); }},
    {"HugePaletteOnTrueColour",
     [] {
       Bytes b = MakeDib(MakePicture(4, 4, 256, false), 24);
       // A 24-bit bitmap needs no palette, and this count times 4 bytes overflows 32 bits.
       PutLe32(b, 32, 0xFFFFFFFF);
       return b;
     }},
    {"PixelsTruncated",
     [] {
       Bytes b = GoodDib();
       // Header 40 + palette 256 × 4 + 10 of the 64 bytes that 8 × 8 pixels at 8 bits need.
       b.resize(40 + 256 * 4 + 10);
       return b;
     }},
    {"MaskMissingBelowThirtyTwoBits",
     [] {
       Bytes b = GoodDib();
       // Stops right after the 64 pixel bytes, leaving out the mask that depths below 32 bits
       // carry.
       b.resize(40 + 256 * 4 + 8 * 8);
       return b;
     }},
    {"PngWithoutHeaderChunk", [] { return Edited(GoodPng(), [](Bytes &b) { b[12] = 'X'; }); }},
    {"PngTooShort",
     [] {
       Bytes b = GoodPng();
       // Keeps the width (bytes 16 to 19) but cuts off the height, which starts at byte 20.
       b.resize(20);
       return b;
     }},
    {"PngZeroWidth",
     [] { return Edited(GoodPng(), [](Bytes &b) { b[16] = b[17] = b[18] = b[19] = 0; }); }},
    {"PngHugeHeight", [] { return Edited(GoodPng(), [](Bytes &b) { b[20] = 0x7F; }); }},
    {"OneBrokenImageAmongGood",
     [] {
       // Only the second entry is broken, yet the whole resource must be refused.
       Bytes broken = Edited(GoodDib(), [](Bytes &b) { PutLe16(b, 14, 3); });
       return MakeIco({{GoodDib(), 8, 8, 8}, {broken, 8, 8, 8}});
     }},
};

// gtest then prints a failing parameter by its name instead of its raw bytes.
void PrintTo(const MalformedCase &c, std::ostream *os) { *os << c.name; }

class MalformedIcon : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedIcon, GivesNoHandle) {
  Bytes data = GetParam().make();
  // An exact-size heap copy, so a read one past the end is caught.
  auto *copy = static_cast<uint8_t *>(std::malloc(data.empty() ? 1 : data.size()));
  // Empty data still gets a 1-byte block, since malloc(0) may give null; the copy is skipped, as
  // an empty vector's data() may be null.
  if (!data.empty()) std::memcpy(copy, data.data(), data.size());
  qz::IconHandle icon = qz::CreateIconFromResource(copy, data.size());
  EXPECT_EQ(icon, nullptr);
  // Called even on null, so a handle that does come back is still freed.
  qz::DestroyIcon(icon);
  std::free(copy);
}

// Test names come from the cases, so each must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedIcon, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MalformedCase> &i) {
                           return std::string(i.param.name);
                         });

TEST(MalformedIconData, NullPointerGivesNoHandle) {
  // A null pointer with a nonzero length must still give no handle.
  EXPECT_EQ(nullptr, qz::CreateIconFromResource(nullptr, 100));
}

// A PNG image whose header reads well but whose pixel data is damaged gets
// a handle (as the header is all that is read then) but no PNG.
class DamagedPng : public ::testing::Test {
 protected:
  // Loaded once for the whole suite; an unset QZ_TEST_BINARY_DIR passes an empty folder.
  static void SetUpTestSuite() {
    const char *dir = std::getenv("QZ_TEST_BINARY_DIR");
    ASSERT_EQ(1, qz::LoadImageConvFrom(dir ? dir : ""));
  }
  static void TearDownTestSuite() { qz::UnloadImageConv(); }

  // The handle and block are both released before returning; after that only the block pointer's
  // value is compared.
  static bool Converts(const Bytes &png) {
    Bytes ico = MakeIco({{png, 8, 8, 32}});
    qz::IconHandle icon = qz::CreateIconFromResource(ico.data(), ico.size());
    if (!icon) return false;
    PictConvBlock *block = qz::ConvertIconToPng(icon);
    qz::DestroyIcon(icon);
    PictConvBlockFree(block);
    return block != nullptr;
  }
};

TEST_F(DamagedPng, GivesNoPng) {
  // The undamaged PNG must convert, so the later failures come from the damage alone.
  ASSERT_TRUE(Converts(GoodPng()));
  Bytes truncated = GoodPng();
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(Converts(truncated));
  // Flip bytes inside the image data (past the header chunk).
  Bytes corrupt = GoodPng();
  // Leaves the last 12 bytes, the size of an empty closing chunk, untouched.
  for (size_t i = 45; i < corrupt.size() - 12; i += 3) corrupt[i] ^= 0x5A;
  EXPECT_FALSE(Converts(corrupt));
  // The header claims another size than the stored pixels have.
  Bytes resized = GoodPng();
  // Byte 19 is the low byte of the big-endian width, so 8 becomes 9.
  resized[19] = 9;
  EXPECT_FALSE(Converts(resized));
}

}  // namespace
