/*
 * Builds the key material and default passwords the process uses. BuiltInSecrets fills a Secrets
 * record from constants. LoadSecrets starts from that record and replaces each field whose
 * registry value under kSecretsRegistryKey is present and usable. CurrentSecrets caches the loaded
 * result. An unusable value is reported by name and leaves the built-in value in place.
 */
#include "model/Secrets.h"

#include <cstring>
#include <vector>

#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "support/Log.h"

namespace qz::model {

namespace {

// Copied without its terminating null, so its length decides how many leading bytes of passwordKey
// are filled; the remaining bytes stay zero.
constexpr char kBuiltInPasswordKey[] = "Vivid raincoat";
constexpr uint8_t kBuiltInAesKey[16] = {'k', '#', '7', 'Q', '!', 'm', '=',  'L',
                                        'x', ';', 'W', '2', '^', 'r', 0xB7, 0x00};
constexpr char16_t kBuiltInLocalAdminPassword[] = u"Tn8&vKe3";
constexpr char kBuiltInReportingPassword[] = "Hq7PtCw7Va3SwYv5Af3Pc9Gv5Ak4Mx2Q";

// Only the value's name is logged, never its content.
void WarnUnusable(const char *name) {
  qz::LogMessage(kLogWarning, kLogModuleLogger, 0,
                 "Settings value '%s' is unusable; the built-in value is used\n", name);
}

// Leaves out unchanged when the value is absent. A value of the wrong type or a size outside
// minSize..maxSize is warned about and also leaves out unchanged. maxSize must not exceed 16, the
// size of out. A usable value is zero-filled first, so a 5-byte value fills bytes 0..4 and leaves
// 5..15 at zero.
void ReadBinaryKey(const qz::reg::RegistryKey &key, const char *name, size_t minSize,
                   size_t maxSize, std::array<uint8_t, 16> &out) {
  qz::reg::ValueType type = qz::reg::REG_NONE;
  std::vector<uint8_t> data;
  if (!key.QueryValue(name, type, data)) return;
  if (type != qz::reg::REG_BINARY || data.size() < minSize || data.size() > maxSize) {
    WarnUnusable(name);
    return;
  }
  out.fill(0);
  std::memcpy(out.data(), data.data(), data.size());
}

}  // namespace

Secrets BuiltInSecrets() {
  Secrets secrets;
  std::memcpy(secrets.passwordKey.data(), kBuiltInPasswordKey, sizeof kBuiltInPasswordKey - 1);
  std::memcpy(secrets.aesKey.data(), kBuiltInAesKey, sizeof kBuiltInAesKey);
  secrets.defaultLocalAdminPassword = kBuiltInLocalAdminPassword;
  secrets.reportingPassword = kBuiltInReportingPassword;
  return secrets;
}

Secrets LoadSecrets() {
  Secrets secrets = BuiltInSecrets();
  const auto key = qz::reg::RegistryKey::OpenLocalMachine(kSecretsRegistryKey);
  // With no key at all, every field keeps its built-in value and nothing is logged.
  if (!key) return secrets;
  ReadBinaryKey(*key, "PasswordKey", 1, 16, secrets.passwordKey);
  ReadBinaryKey(*key, "AesPasswordKey", 16, 16, secrets.aesKey);
  std::u16string password;
  // An empty string here is accepted and replaces the built-in password, unlike ReportingPassword
  // below.
  if (key->GetString("DefaultLclAdminPW", password)) secrets.defaultLocalAdminPassword = password;
  std::u16string reporting;
  if (key->GetString("ReportingPassword", reporting)) {
    if (reporting.empty())
      WarnUnusable("ReportingPassword");
    else
      secrets.reportingPassword = qz::Utf16ToUtf8(reporting);
  }
  return secrets;
}

const Secrets &CurrentSecrets() {
  // A function-local static, so LoadSecrets runs once, on the first call. Registry changes made
  // later are not seen by this process.
  static const Secrets secrets = LoadSecrets();
  return secrets;
}

}  // namespace qz::model
