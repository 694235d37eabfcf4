// Icons through the C interface: stored bytes, de-duplication by MD5, and the
// PNG form made by the image-conversion module beside the library.
#include <openssl/evp.h>

#include "FarmFixture.h"
#include "pictconv/IconFixtures.h"

using e2e::Buffer;

namespace {

// Hashes the whole buffer with OpenSSL's one-shot EVP_Digest and returns lowercase hex, two
// characters per digest byte, so an MD5 digest of 16 bytes gives 32 characters in the same form
// the library reports.
std::string Md5Hex(const qztest::Bytes &bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    // High nibble first, then low: a byte 0xA3 becomes "a" followed by "3".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

}  // namespace

class IconExports : public e2e::Farm {};

// The icon file holds a 16x16 image at 8 bits and a 32x32 image at 32 bits, built from different
// pictures so the PNG check can tell which one the converter chose.
TEST_F(IconExports, StoreFindConvertAndDelete) {
  const qztest::Rgba small = qztest::MakePicture(16, 16, 4, false);
  const qztest::Rgba large = qztest::MakePicture(32, 32, 4, true);
  const qztest::Bytes ico = qztest::MakeIco(
      {{qztest::MakeDib(small, 8), 16, 16, 8}, {qztest::MakeDib(large, 32), 32, 32, 32}});
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);

  uint32_t id = 0;
  ASSERT_EQ(1, Sett_CreateIcon(s, ico.data(), static_cast<int>(ico.size()), &id));
  ASSERT_NE(0u, id);
  uint32_t found = 0;
  // Looking up the MD5 of the exact bytes just sent returns the new id, so the service indexes
  // icons by the digest of what it stored.
  ASSERT_EQ(1, Sett_IsIconAlreadyThere(s, Md5Hex(ico).c_str(), &found));
  EXPECT_EQ(id, found);

  // A null pointer succeeds without sending and leaves the id alone.
  uint32_t untouched = 1234;
  EXPECT_EQ(1, Sett_CreateIcon(s, nullptr, 10, &untouched));
  EXPECT_EQ(1234u, untouched);

  Buffer raw, md5;
  uint32_t rawLength = 0, md5Length = 0;
  // Format 0 returns the stored bytes unchanged together with their MD5 text, so both are checked
  // against the local copy.
  ASSERT_EQ(1, Sett_GetIcon(s, id, 0, &raw.p, &rawLength, &md5.p, &md5Length));
  ASSERT_EQ(ico.size(), rawLength);
  EXPECT_EQ(0, memcmp(ico.data(), raw.p, rawLength));
  EXPECT_EQ(Md5Hex(ico), md5.str());

  Buffer png, md5Again;
  uint32_t pngLength = 0;
  // Format 1 returns PNG made from the largest image, so the decoded width is 32 and its pixels
  // equal the 32x32 picture.
  ASSERT_EQ(1, Sett_GetIcon(s, id, 1, &png.p, &pngLength, &md5Again.p, &md5Length));
  ASSERT_NE(nullptr, png.p);
  auto decoded = qztest::DecodePng(qztest::Bytes(png.p, png.p + pngLength));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(32u, decoded->width);  // the largest image
  EXPECT_EQ(large.pixels, decoded->pixels);

  Buffer list;
  ASSERT_EQ(1, Sett_EnumIcons(s, &list.p));
  // Searching for ">id<" matches the id only as a whole element value, so id 5 does not match
  // inside ">15<".
  EXPECT_NE(std::string::npos, list.str().find(">" + std::to_string(id) + "<"));

  // The enumeration cached the icon: one get takes it from there.
  Buffer cached, cachedMd5;
  ASSERT_EQ(1, Sett_GetIcon(s, id, 0, &cached.p, &rawLength, &cachedMd5.p, &md5Length));
  EXPECT_EQ(ico.size(), rawLength);

  ASSERT_EQ(1, Sett_DeleteIcon(s, id));
  Buffer gone, goneMd5;
  // After deletion the get returns 0 and leaves the pointer null, so the Buffer destructor has
  // nothing to free.
  EXPECT_EQ(0, Sett_GetIcon(s, id, 0, &gone.p, &rawLength, &goneMd5.p, &md5Length));
  EXPECT_EQ(nullptr, gone.p);
  Sett_Disconnect(s);
}
