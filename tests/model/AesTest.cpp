// The AES password encoding: CAES, the text routines and the exchange pair.
#include <gtest/gtest.h>

#include "model/Aes.h"
#include "model/PasswordSamples.h"
#include "model/Secrets.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Encrypt calls EncryptTextAes twice. With a null buffer the call only stores the needed byte
// count in size; the vector is sized from it, and the second call fills it. Only the second call's
// result is checked.
std::vector<uint8_t> Encrypt(const std::u16string &text) {
  uint32_t size = 0;
  EncryptTextAes(text, size, nullptr, BuiltInSecrets().aesKey);
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(EncryptTextAes(text, size, out.data(), BuiltInSecrets().aesKey));
  return out;
}

}  // namespace

// Vectors made once with the openssl command line, independently of this code:
// plain text UTF-16LE, terminator, zero fill to 16 bytes, then
//   openssl enc -aes-128-ecb -nopad -K 6b233751216d3d4c783b57325e72b700
// (the built-in key text "k#7Q!m=Lx;W2^r", 0xB7, 0x00).
TEST(AesPassword, KnownAnswerVectors) {
  // Each case pairs a UTF-16 password with its expected cipher text in hex. Hex turns that text
  // into bytes, so the comparison is byte by byte against the whole output of Encrypt.
  struct Case {
    std::u16string password;
    const char *cipherHex;
  } cases[] = {
      {u"Tn8&vKe3", "6230d6b3b43f6d125827399b6d0ef37dcab5bdba43159875464e9ec171ff91b3"},
      {u"P\u00e4ssw\u00f6rd\u20ac\U0001F511",
       "ce26f94df7b8a5dead4acc92584a58e4a1bac871b46ca70d67a8eaa675997609"},
  };
  // The second password mixes Latin-1 letters, a euro sign and a code point above U+FFFF. It
  // therefore checks that the text is encrypted as UTF-16 code units, including a surrogate pair.
  for (const Case &c : cases) EXPECT_EQ(Encrypt(c.password), Hex(c.cipherHex));
}

// The size is characters plus one terminator unit, two bytes per unit, rounded up to 16. For
// example, 0 gives 1 unit, 2 bytes, 16; 7 gives 8 units, 16 bytes, 16; 8 gives 9 units, 18 bytes,
// 32; 16 gives 17 units, 34 bytes, 48. AesBufferSize must agree with the query in every row.
TEST(AesPassword, SizeQueryRoundsUpToWholeBlocks) {
  struct Case {
    size_t characters;
    uint32_t size;
  } cases[] = {{0, 16}, {7, 16}, {8, 32}, {15, 32}, {16, 48}};
  for (const Case &c : cases) {
    uint32_t size = 0;
    EXPECT_TRUE(
        EncryptTextAes(std::u16string(c.characters, u'x'), size, nullptr, BuiltInSecrets().aesKey));
    EXPECT_EQ(size, c.size) << c.characters;
    EXPECT_EQ(AesBufferSize(c.characters), c.size);
  }
  // A buffer that is too small is a size query too.
  uint8_t small[16];
  // Eight characters need 9 units, 18 bytes, so 32. A stated size of 16 is too small, so the call
  // still returns true and only rewrites size to 32.
  uint32_t size = 16;
  EXPECT_TRUE(EncryptTextAes(u"12345678", size, small, BuiltInSecrets().aesKey));
  EXPECT_EQ(size, 32u);
}

// ECB with a fixed key maps equal input to equal output, both for whole texts and for single
// 16-byte blocks.
TEST(AesPassword, EcbWithFixedKeyIsDeterministic) {
  EXPECT_EQ(Encrypt(u"same"), Encrypt(u"same"));
  // 16 code units: two equal plain blocks of "abcdefgh" give two equal cipher blocks.
  const std::vector<uint8_t> twice = Encrypt(u"abcdefghabcdefgh");
  // 16 characters plus the terminator are 34 bytes, three blocks. Bytes 0 to 15 and 16 to 31 hold
  // the two eight-character halves in UTF-16, which are identical.
  ASSERT_EQ(twice.size(), 48u);
  EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + 16, twice.begin() + 16));
}

// Each row names the failure and the exact LastError text. EncryptBlocks and DecryptBlocks must
// both refuse the input, but only the message left by encryption is compared.
TEST(AesPassword, CipherObjectErrors) {
  struct Case {
    const char *what;
    bool makeKey;
    size_t length;
    const char *message;
  } cases[] = {
      {"not keyed", false, 16, "Object not Initialized"},
      {"24 bytes", true, 24, "Data not multiple of Block Size"},
      {"0 bytes", true, 0, "Data not multiple of Block Size"},
  };
  // The input is zeroed, and 32 bytes covers every length the rows pass.
  uint8_t in[32] = {}, out[32];
  for (const Case &c : cases) {
    CAES aes;
    if (c.makeKey) {
      ASSERT_TRUE(aes.MakeKey(BuiltInSecrets().aesKey.data(), nullptr));
    }
    // A length of 0 is refused with the same message as 24, so empty input counts as not whole
    // blocks.
    EXPECT_FALSE(aes.EncryptBlocks(in, out, c.length)) << c.what;
    EXPECT_EQ(aes.LastError(), c.message) << c.what;
    EXPECT_FALSE(aes.DecryptBlocks(in, out, c.length)) << c.what;
  }
  CAES aes;
  EXPECT_FALSE(aes.MakeKey(nullptr, nullptr));
  EXPECT_EQ(aes.LastError(), "Empty key");

  // A 24-byte output size is not whole blocks: encryption fails.
  uint8_t buffer[24];
  // "abc" needs 4 units, 8 bytes, so 16. The stated 24 is not below that, so this is no size
  // query. It is a real call whose size is not a multiple of 16, and it returns false.
  uint32_t size = 24;
  EXPECT_FALSE(EncryptTextAes(u"abc", size, buffer, BuiltInSecrets().aesKey));
}

TEST(AesPassword, DecryptWithoutTerminatorReadsWholeBufferOnly) {
  CAES aes;
  ASSERT_TRUE(aes.MakeKey(BuiltInSecrets().aesKey.data(), nullptr));
  // The expected text is eight 'q' units. They fill exactly one 16-byte block, which leaves no
  // room for a terminator.
  std::u16string plainText(8, u'q');  // 16 bytes, no zero unit
  uint8_t plain[16], cipher[16];
  // The block is built by hand as UTF-16LE: the low byte is 'q' and the high byte is 0.
  for (size_t i = 0; i < 8; ++i) plain[2 * i] = 'q', plain[2 * i + 1] = 0;
  ASSERT_TRUE(aes.EncryptBlocks(plain, cipher, 16));
  std::u16string text;
  // With no zero unit in the decrypted block, the text ends at the buffer's end and yields all
  // eight characters.
  EXPECT_TRUE(DecryptTextAes(cipher, 16, text, BuiltInSecrets().aesKey));
  EXPECT_EQ(text, plainText);
  // A zero-length cipher input is reported as failure.
  EXPECT_FALSE(DecryptTextAes(cipher, 0, text, BuiltInSecrets().aesKey));
}

TEST(AesPassword, ExchangeRoundTripsOneTo200Characters) {
  // For each sample password, writing must create the set, store a size equal to AesBufferSize of
  // the length, and leave no "PassUnicode" key.
  for (const std::u16string &password : SamplePasswords()) {
    CPropertySetPtr set;
    WriteAesPassword(set, ModeWriteAll, password, "Password", "HALBWBuffSize");
    uint32_t size = 0;
    ASSERT_TRUE(set->GetUInt32("HALBWBuffSize", size));
    EXPECT_EQ(size, AesBufferSize(password.size()));
    EXPECT_EQ(set->GetType("PassUnicode"), PropertySets::PS_TYPE_NONE);
    // With consistent stored values, both clearFirst settings must replace "previous" with the
    // written password.
    for (bool clearFirst : {true, false}) {
      std::u16string read = u"previous";
      ReadAesPassword(set, read, "Password", "HALBWBuffSize", clearFirst);
      EXPECT_EQ(read, password) << password.size();
    }
  }
}

TEST(AesPassword, MismatchedOrMissingValuesKeepOrClear) {
  CPropertySetPtr written;
  // "secret" is 6 units plus the terminator, 14 bytes, so one block of 16 bytes; the assertion
  // below depends on this.
  WriteAesPassword(written, ModeWriteTemplate, u"secret", "VDIPassword", "VDIPWBuffSize");
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(written->GetBinary("VDIPassword", bytes, length));
  ASSERT_EQ(length, 16u);

  // afterClearFirst is the result when reading with clearFirst true, and afterKeep the result with
  // false. A read that is refused either empties the text or leaves "previous".
  struct Case {
    const char *what;
    void (*prepare)(CPropertySetPtr &set);
    const char16_t *afterClearFirst;
    const char16_t *afterKeep;
  } cases[] = {
      {"size 32, 16 bytes", [](CPropertySetPtr &s) { s->SetUInt32("VDIPWBuffSize", 32); }, u"",
       u"previous"},
      {"signed size", [](CPropertySetPtr &s) { s->SetInt32("VDIPWBuffSize", 16); }, u"",
       u"previous"},
      {"size as text", [](CPropertySetPtr &s) { s->SetString("VDIPWBuffSize", "16"); }, u"secret",
       u"secret"},
      {"no value", [](CPropertySetPtr &s) { s->Remove("VDIPassword"); }, u"", u"previous"},
      {"value not binary", [](CPropertySetPtr &s) { s->SetWString("VDIPassword", u"secret"); }, u"",
       u"previous"},
      {"zero length",
       [](CPropertySetPtr &s) {
         // A zero-length value with size 0 yields an empty text in both read modes.
         s->SetBinary("VDIPassword", nullptr, 0);
         s->SetUInt32("VDIPWBuffSize", 0);
       },
       u"", u""},
  };
  for (const Case &c : cases) {
    // Each row starts from a fresh set holding the matching binary value and size 16, then lets
    // prepare change one of them. A size of 32, a signed size, a missing value or a wide text
    // value are all refused. A size given as text "16" is accepted.
    CPropertySetPtr set = CPropertySet::Create();
    set->SetBinary("VDIPassword", bytes, length);
    set->SetUInt32("VDIPWBuffSize", length);
    c.prepare(set);
    std::u16string cleared = u"previous", kept = u"previous";
    ReadAesPassword(set, cleared, "VDIPassword", "VDIPWBuffSize", true);
    ReadAesPassword(set, kept, "VDIPassword", "VDIPWBuffSize", false);
    EXPECT_EQ(cleared, c.afterClearFirst) << c.what;
    EXPECT_EQ(kept, c.afterKeep) << c.what;
  }

  CPropertySetPtr none;
  // An empty password writes neither the binary value nor the size, so a null handle stays null.
  WriteAesPassword(none, ModeWriteAll, u"", "VDIPassword", "VDIPWBuffSize");
  EXPECT_FALSE(none);  // an empty password writes neither key
}
