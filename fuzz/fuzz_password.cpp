// The two stored-password readers of the settings model (triple DES under
// "Password[_suffix]" with "PassUnicode", AES under a value key with a size
// key) over sets shaped from the input:
//   byte 0   bits 0-1 value kind (binary, wide text, narrow text, absent)
//            bits 2-3 kind of the number under the size key and "PassUnicode"
//                     (unsigned, signed, decimal text, absent)
//            bit 4    the suffixed and device names instead of the plain ones
//   bytes 1-4  that number, little-endian
//   the rest   the value's bytes (UTF-16LE units for wide text)
// Oracles: a password that was read, written again and read gives itself;
// the AES reader without clear-first either keeps the previous password or
// gives what the clearing reader gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "model/Aes.h"
#include "model/Exchange.h"
#include "model/PasswordCipher.h"
#include "model/Secrets.h"

namespace {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

enum ValueKind { kBinary, kWide, kNarrow, kAbsent };

struct Names {
  std::u16string suffix;  // triple DES
  const char *aesValue;   // AES
  const char *aesSize;
};

const Names kPlain{u"", "Password", "HALBWBuffSize"};
const Names kSuffixed{u"Dom", "LclAdminPW", "PWBuffSize"};

void PutValue(CPropertySetPtr &set, const char *name, ValueKind kind, const uint8_t *bytes,
              size_t n) {
  switch (kind) {
    case kBinary:
      set->SetBinary(name, bytes, uint32_t(n));
      break;
    case kWide: {
      std::u16string text(n / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
      set->SetWString(name, text.c_str());
      break;
    }
    case kNarrow:
      set->SetString(name, std::string(reinterpret_cast<const char *>(bytes), n).c_str());
      break;
    case kAbsent:
      break;
  }
}

void PutNumber(CPropertySetPtr &set, const char *name, unsigned kind, uint32_t number) {
  switch (kind) {
    case 0:
      set->SetUInt32(name, number);
      break;
    case 1:
      set->SetInt32(name, int32_t(number));
      break;
    case 2:
      set->SetString(name, std::to_string(int32_t(number)));
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace qz::model;
  if (size < 5) return 0;
  const uint8_t shape = data[0];
  const uint32_t number = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                          uint32_t(data[4]) << 24;
  const uint8_t *bytes = data + 5;
  const size_t count = size - 5;
  const auto valueKind = ValueKind(shape & 3);
  const unsigned numberKind = (shape >> 2) & 3;
  const Names &names = (shape & 0x10) ? kSuffixed : kPlain;
  const std::string desName = names.suffix.empty() ? "Password" : "Password_Dom";

  CPropertySetPtr set = CPropertySet::Create();
  PutValue(set, desName.c_str(), valueKind, bytes, count);
  if (desName != names.aesValue) PutValue(set, names.aesValue, valueKind, bytes, count);
  PutNumber(set, "PassUnicode", numberKind, number);
  PutNumber(set, names.aesSize, numberKind, number);

  // Triple DES.
  std::u16string password;
  ReadPassword(set, password, names.suffix);
  {
    CPropertySetPtr written;
    WritePassword(written, password, names.suffix);
    std::u16string again;
    ReadPassword(written, again, names.suffix);
    if (again != password) qzfuzz::Fail("triple-DES password read, written and read again differs");
  }

  // AES, clearing first (load balancer, VDI host).
  std::u16string cleared = u"previous";
  ReadAesPassword(set, cleared, names.aesValue, names.aesSize, true);
  {
    CPropertySetPtr written = CPropertySet::Create();
    WriteAesPassword(written, ModeWriteAll, cleared, names.aesValue, names.aesSize);
    std::u16string again;
    ReadAesPassword(written, again, names.aesValue, names.aesSize, true);
    if (again != cleared) qzfuzz::Fail("AES password read, written and read again differs");
  }
  // AES keeping the previous password (client device settings).
  std::u16string kept = u"previous";
  ReadAesPassword(set, kept, names.aesValue, names.aesSize, false);
  if (kept != u"previous" && kept != cleared)
    qzfuzz::Fail("the AES reader without clear-first gave a third password");
  if (!cleared.empty() && kept != cleared)
    qzfuzz::Fail("the AES reader without clear-first ignored a readable password");
  if (valueKind != kBinary && kept != u"previous")
    qzfuzz::Fail("the AES reader without clear-first dropped the password for a non-binary value");

  // The text decryption directly: whole blocks decrypt, anything else fails.
  std::u16string text;
  const bool decrypted = DecryptTextAes(bytes, uint32_t(count), text, CurrentSecrets().aesKey);
  if (decrypted != (count != 0 && count % CAES::kBlockSize == 0))
    qzfuzz::Fail("DecryptTextAes accepted a partial block or refused whole blocks");
  if (text.size() > count / 2) qzfuzz::Fail("DecryptTextAes gave more text than its buffer holds");
  return 0;
}
