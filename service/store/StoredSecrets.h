// Values that the settings classes store as passwords or shared secrets. The
// change log keeps what an object held before and after each change; these
// values are replaced there by a fixed marker, so neither a rotated nor a
// deleted password stays readable in it.
#pragma once

#include <string>
#include <string_view>

namespace qzsettd {

// Stands in the change log for every secret value.
constexpr const char *kSecretMarker = "********";

enum class SecretForm {
  kCiphered,   // written through the model's password ciphers
  kClearText,  // written as plain text by the settings class
};

struct SecretKey {
  const char *key;  // the value's name, at any depth of an object's set
  SecretForm form;
};

// The one list (a test compares it with the model's password writes).
constexpr SecretKey kSecretKeys[] = {
    {"Password", SecretForm::kCiphered},        // triple DES without suffix; the HA load
                                                // balancer's AES; the mail account in clear text
    {"Password_Dom", SecretForm::kCiphered},    // VDI template: domain account
    {"Password_Admin", SecretForm::kCiphered},  // VDI template: guests' local administrator
    {"VDIPassword", SecretForm::kCiphered},     // VDI host account
    {"LclAdminPW", SecretForm::kCiphered},      // client devices' local administrator
    {"RprtPassword", SecretForm::kClearText},   // reporting database account
    {"HttpProxyPwd", SecretForm::kClearText},   // proxy account
    {"Secret", SecretForm::kClearText},         // RADIUS shared secret
};

// True when the text may hold one of the keys (a quick look for "<Key").
bool MayHoldSecrets(std::string_view xml);

// The object data with every secret value replaced by kSecretMarker (as a
// wide string). Text without secrets comes back unchanged; text that holds a
// secret's name but cannot be read as a property set becomes the marker
// alone, since what it hides cannot be told.
std::string MaskSecrets(const std::string &xml);

}  // namespace qzsettd
