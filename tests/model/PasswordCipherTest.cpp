// The triple-DES password encoding ("Password" + "PassUnicode").
#include <gtest/gtest.h>

#include <cstring>

#include "model/PasswordCipher.h"
#include "model/Secrets.h"
#include "model/PasswordSamples.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

std::vector<uint8_t> StoredBytes(const CPropertySetPtr &set, const char *name) {
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  EXPECT_TRUE(set->GetBinary(name, bytes, length)) << name;
  return std::vector<uint8_t>(bytes, bytes + length);
}

}  // namespace

// Vectors made once with the openssl command line, independently of this code:
// every byte of key (the built-in text, zero-filled to 16 bytes) and plain text
// (UTF-16LE, terminator, zero fill to 8 bytes) bit-reversed, then
//   openssl enc -des-ede-ecb -nopad -K <reversed key>
// and every output byte bit-reversed again.
TEST(PasswordCipher, KnownAnswerVectors) {
  struct Case {
    std::u16string password;
    const char *cipherHex;
  } cases[] = {
      {u"abc", "90146eb16021eae8"},
      {u"P\u00e4ssw\u00f6rd\u20ac\U0001F511", "5b5f25846d4c7e550a8d3b92bced21ddd60ae1fe9047edd8"},
  };
  for (const Case &c : cases) {
    CPropertySetPtr set;
    WritePassword(set, c.password);
    EXPECT_EQ(StoredBytes(set, "Password"), Hex(c.cipherHex));
    uint32_t unicode = 0;
    EXPECT_TRUE(set->GetUInt32("PassUnicode", unicode));
    EXPECT_EQ(unicode, 1u);
  }
}

TEST(PasswordCipher, RoundTripsOneTo200Characters) {
  for (const std::u16string &password : SamplePasswords()) {
    CPropertySetPtr set;
    WritePassword(set, password, u"Admin");
    const size_t expectedSize = ((password.size() + 1) * 2 + 7) / 8 * 8;
    EXPECT_EQ(StoredBytes(set, "Password_Admin").size(), expectedSize);
    std::u16string read = u"stale";
    ReadPassword(set, read, u"Admin");
    EXPECT_EQ(read, password) << password.size();
  }
}

TEST(PasswordCipher, ThreeCharactersTakeOneBlock) {
  CPropertySetPtr set;
  WritePassword(set, u"abc");
  EXPECT_EQ(StoredBytes(set, "Password").size(), 8u);
}

TEST(PasswordCipher, ClearTextAndMalformedValues) {
  CPropertySetPtr set = CPropertySet::Create();
  std::u16string read;

  set->SetString("Password", "pl\xC3\xA4in");
  ReadPassword(set, read);
  EXPECT_EQ(read, u"pläin");
  set->SetWString("Password_x", u"wide");
  ReadPassword(set, read, u"x");
  EXPECT_EQ(read, u"wide");

  struct Bad {
    const char *what;
    std::vector<uint8_t> bytes;
  } bad[] = {{"empty", {}}, {"not whole blocks", {1, 2, 3, 4, 5}}};
  for (const Bad &b : bad) {
    set->SetBinary("Password", b.bytes.data(), static_cast<uint32_t>(b.bytes.size()));
    read = u"stale";
    ReadPassword(set, read);
    EXPECT_EQ(read, u"") << b.what;
  }
  set->SetUInt32("Password", 5);
  read = u"stale";
  ReadPassword(set, read);
  EXPECT_EQ(read, u"");
  ReadPassword(CPropertySetPtr(), read);
  EXPECT_EQ(read, u"");
}

TEST(PasswordCipher, EightBitPasswordsWithoutPassUnicode) {
  // An 8-bit password encrypted the same way, stored without "PassUnicode".
  uint8_t buffer[8] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0};
  ASSERT_TRUE(PasswordCipher(buffer, sizeof buffer, true));
  CPropertySetPtr set = CPropertySet::Create();
  set->SetBinary("Password", buffer, sizeof buffer);
  std::u16string read;
  ReadPassword(set, read);
  EXPECT_EQ(read, u"secret");
}

TEST(PasswordCipher, KeyBytesAllMatter) {
  // K2 differs from K1, so this is triple DES and not single DES in disguise.
  std::array<uint8_t, 16> key = BuiltInSecrets().passwordKey;
  uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8];
  std::memcpy(b, a, 8);
  ASSERT_TRUE(PasswordCipher(key, a, 8, true));
  key[13] ^= 0x10;  // a bit of K2
  ASSERT_TRUE(PasswordCipher(key, b, 8, true));
  EXPECT_NE(0, std::memcmp(a, b, 8));
  EXPECT_FALSE(PasswordCipher(key, a, 7, true));
  EXPECT_FALSE(PasswordCipher(key, a, 0, true));
}
