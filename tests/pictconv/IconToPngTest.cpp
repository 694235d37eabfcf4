// Icon data through the icon handle and libPictConv.so to PNG, decoded back
// with libpng and compared pixel for pixel.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "pictconv/IconFixtures.h"
#include "support/ImageConv.h"
#include "support/ImageConvIcon.h"

using namespace qztest;

namespace {

std::string BuildDir() {
  const char *dir = std::getenv("QZ_TEST_BINARY_DIR");
  return dir ? dir : "";
}

// What the icon export does: handle from the bytes, a duplicate converted,
// the block copied out and freed, both handles destroyed.
std::optional<Bytes> ConvertViaHandles(const Bytes &icon) {
  qz::IconHandle first = qz::CreateIconFromResource(icon.data(), icon.size());
  if (!first) return std::nullopt;
  qz::IconHandle copy = qz::DuplicateIcon(first);
  PictConvBlock *block = qz::ConvertIconToPng(copy ? copy : first);
  qz::DestroyIcon(copy);
  qz::DestroyIcon(first);
  if (!block) return std::nullopt;
  auto *bytes = static_cast<const uint8_t *>(PictConvBlockLock(block));
  Bytes out(bytes, bytes + PictConvBlockSize(block));
  PictConvBlockUnlock(block);
  PictConvBlockFree(block);
  return out;
}

void ExpectSamePixels(const Rgba &want, const Bytes &png) {
  std::optional<Rgba> got = DecodePng(png);
  ASSERT_TRUE(got) << "result is not a PNG file";
  ASSERT_EQ(got->width, want.width);
  ASSERT_EQ(got->height, want.height);
  for (size_t i = 0; i < want.pixels.size(); i += 4) {
    ASSERT_EQ(0, std::memcmp(&got->pixels[i], &want.pixels[i], 4))
        << "pixel " << (i / 4) % want.width << "," << (i / 4) / want.width;
  }
}

class IconToPng : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(1, qz::LoadImageConvFrom(BuildDir())); }
  static void TearDownTestSuite() { qz::UnloadImageConv(); }
};

struct DepthCase {
  unsigned bitCount;
  uint32_t width, height;
  unsigned colours;
  bool smoothAlpha;
};

void PrintTo(const DepthCase &c, std::ostream *os) {
  *os << c.bitCount << " bits, " << c.width << "x" << c.height;
}

class IconDepths : public IconToPng, public ::testing::WithParamInterface<DepthCase> {};

// Each depth, with widths whose rows need padding and with transparent
// pixels from the AND mask (or alpha for 32 bits); wrapped in a .ico file.
TEST_P(IconDepths, DibImageConvertsPixelForPixel) {
  const DepthCase &c = GetParam();
  Rgba picture = MakePicture(c.width, c.height, c.colours, c.smoothAlpha);
  Bytes ico = MakeIco({{MakeDib(picture, c.bitCount), c.width, c.height, c.bitCount}});
  std::optional<Bytes> png = ConvertViaHandles(ico);
  ASSERT_TRUE(png);
  ExpectSamePixels(picture, *png);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, IconDepths,
    ::testing::Values(DepthCase{1, 16, 16, 2, false}, DepthCase{1, 13, 5, 2, false},
                      DepthCase{4, 32, 32, 16, false}, DepthCase{4, 7, 3, 11, false},
                      DepthCase{8, 48, 48, 200, false}, DepthCase{8, 33, 9, 256, false},
                      DepthCase{24, 32, 32, 256, false}, DepthCase{24, 5, 7, 256, false},
                      DepthCase{32, 48, 48, 256, true}, DepthCase{32, 256, 256, 256, true},
                      DepthCase{32, 3, 17, 256, true}),
    [](const ::testing::TestParamInfo<DepthCase> &i) {
      return std::to_string(i.param.bitCount) + "bit_" + std::to_string(i.param.width) + "x" +
             std::to_string(i.param.height);
    });

// Hand-written bytes, independent of the fixture writer: a 2x2 24-bit image
// stored bottom-up in BGR order with padded rows, mask hiding the top right.
TEST_F(IconToPng, HandWrittenDibKeepsRowOrderChannelsAndMask) {
  Bytes dib(40, 0);
  PutLe32(dib, 0, 40);
  PutLe32(dib, 4, 2);
  PutLe32(dib, 8, 4);
  PutLe16(dib, 12, 1);
  PutLe16(dib, 14, 24);
  const Bytes pixelsAndMask = {// bottom row: blue, white; 2 padding bytes
                               0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,
                               // top row: red, green
                               0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,
                               // mask, bottom row then top row, 4 bytes each
                               0x00, 0, 0, 0, 0x40, 0, 0, 0};
  dib.insert(dib.end(), pixelsAndMask.begin(), pixelsAndMask.end());
  Rgba want{2, 2, {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}};

  std::optional<Bytes> fromIco = ConvertViaHandles(MakeIco({{dib, 2, 2, 24}}));
  ASSERT_TRUE(fromIco);
  ExpectSamePixels(want, *fromIco);
  // The same image given alone, as icon resource data.
  std::optional<Bytes> alone = ConvertViaHandles(dib);
  ASSERT_TRUE(alone);
  ExpectSamePixels(want, *alone);
}

// A 4-bit image with a short palette: nibble order high first, and an index
// past the palette reads as black instead of past the buffer.
TEST_F(IconToPng, HandWrittenFourBitImageWithShortPalette) {
  Bytes dib(40, 0);
  PutLe32(dib, 0, 40);
  PutLe32(dib, 4, 3);
  PutLe32(dib, 8, 2);
  PutLe16(dib, 12, 1);
  PutLe16(dib, 14, 4);
  PutLe32(dib, 32, 2);                       // two palette entries
  const Bytes rest = {0x10, 0x20, 0x30, 0,   // palette 0: B G R
                      0x40, 0x50, 0x60, 0,   // palette 1
                      0x10, 0x70, 0,    0,   // indexes 1, 0, 7 (past the palette)
                      0,    0,    0,    0};  // mask
  dib.insert(dib.end(), rest.begin(), rest.end());
  Rgba want{3, 1, {0x60, 0x50, 0x40, 255, 0x30, 0x20, 0x10, 255, 0, 0, 0, 255}};
  std::optional<Bytes> png = ConvertViaHandles(dib);
  ASSERT_TRUE(png);
  ExpectSamePixels(want, *png);
}

// Older 32-bit icons leave alpha at zero and mean the mask.
TEST_F(IconToPng, ThirtyTwoBitWithoutAlphaUsesMask) {
  Rgba masked = MakePicture(9, 4, 256, false);  // alpha 0 or 255
  Bytes dib = MakeDib(masked, 32);
  const size_t xorAt = 40;
  for (size_t i = 0; i < 9 * 4; ++i) dib[xorAt + i * 4 + 3] = 0;
  std::optional<Bytes> png = ConvertViaHandles(MakeIco({{dib, 9, 4, 32}}));
  ASSERT_TRUE(png);
  ExpectSamePixels(masked, *png);
}

TEST_F(IconToPng, PngEntryIsReturnedAsStored) {
  Rgba picture = MakePicture(64, 64, 256, true);
  Bytes stored = MakePng(picture);
  std::optional<Bytes> png = ConvertViaHandles(MakeIco({{stored, 64, 64, 32}}));
  ASSERT_TRUE(png);
  EXPECT_EQ(stored, *png);
  std::optional<Bytes> alone = ConvertViaHandles(stored);
  ASSERT_TRUE(alone);
  EXPECT_EQ(stored, *alone);
}

// The largest image wins by area, then bit depth, wherever it stands; the
// sizes come from the images, not from the directory bytes.
TEST_F(IconToPng, LargestImageIsChosen) {
  Rgba small8 = MakePicture(16, 16, 200, false);
  Rgba big8 = MakePicture(32, 32, 200, false);
  Rgba big32 = MakePicture(32, 32, 256, true);
  Rgba mid = MakePicture(24, 24, 256, true);
  IcoEntry e16{MakeDib(small8, 8), 16, 16, 8};
  IcoEntry e32x8{MakeDib(big8, 8), 32, 32, 8};
  IcoEntry e32x32{MakeDib(big32, 32), 32, 32, 32};
  IcoEntry ePng{MakePng(mid), 24, 24, 32};

  for (const auto &order : std::vector<std::vector<IcoEntry>>{
           {e16, e32x8, e32x32, ePng}, {e32x32, ePng, e32x8, e16}, {ePng, e32x8, e16, e32x32}}) {
    std::optional<Bytes> png = ConvertViaHandles(MakeIco(order));
    ASSERT_TRUE(png);
    ExpectSamePixels(big32, *png);
  }

  // Directory claims 255x255 for the small image: ignored.
  IcoEntry liar = e16;
  liar.width = liar.height = 255;
  std::optional<Bytes> png = ConvertViaHandles(MakeIco({liar, e32x8}));
  ASSERT_TRUE(png);
  ExpectSamePixels(big8, *png);

  // A larger PNG image beats every DIB and comes back as stored.
  Rgba huge = MakePicture(256, 256, 256, true);
  Bytes hugePng = MakePng(huge);
  png = ConvertViaHandles(MakeIco({e32x32, {hugePng, 256, 256, 32}, e16}));
  ASSERT_TRUE(png);
  EXPECT_EQ(hugePng, *png);
}

TEST_F(IconToPng, DuplicateOutlivesOriginal) {
  Rgba picture = MakePicture(20, 20, 16, false);
  Bytes ico = MakeIco({{MakeDib(picture, 4), 20, 20, 4}});
  qz::IconHandle first = qz::CreateIconFromResource(ico.data(), ico.size());
  ASSERT_NE(first, nullptr);
  qz::IconHandle copy = qz::DuplicateIcon(first);
  ASSERT_NE(copy, nullptr);
  qz::DestroyIcon(first);
  PictConvBlock *block = qz::ConvertIconToPng(copy);
  qz::DestroyIcon(copy);
  ASSERT_NE(block, nullptr);
  auto *bytes = static_cast<const uint8_t *>(PictConvBlockLock(block));
  Bytes png(bytes, bytes + PictConvBlockSize(block));
  EXPECT_EQ(0, PictConvBlockUnlock(block));
  PictConvBlockFree(block);
  ExpectSamePixels(picture, png);
}

TEST_F(IconToPng, ConversionRefusesNullAndForeignHandles) {
  EXPECT_EQ(nullptr, qz::ConvertIconToPng(nullptr));
  PictConvImage foreign{};
  foreign.version = PICTCONV_IMAGE_VERSION + 1;
  foreign.width = foreign.height = 1;
  uint8_t pixel[4] = {1, 2, 3, 4};
  foreign.rgba = pixel;
  EXPECT_EQ(nullptr, qz::ConvertIconToPng(&foreign));
  PictConvImage both = foreign;
  both.version = PICTCONV_IMAGE_VERSION;
  both.png = pixel;
  both.pngSize = sizeof pixel;
  EXPECT_EQ(nullptr, qz::ConvertIconToPng(&both));
  PictConvImage tooWide = foreign;
  tooWide.version = PICTCONV_IMAGE_VERSION;
  tooWide.width = PICTCONV_MAX_SIDE + 1;
  EXPECT_EQ(nullptr, qz::ConvertIconToPng(&tooWide));
  EXPECT_EQ(nullptr, qz::DuplicateIcon(nullptr));
}

}  // namespace
