/*
 * Masks secret values in object XML before it is kept in the change log. MaskSecrets first scans
 * the text cheaply with MayHoldSecrets and parses it only when a key may be present. It then
 * rewrites the parsed set through MaskSet, which replaces matching entries at any depth; text with
 * nothing masked is returned as given.
 */
#include "store/StoredSecrets.h"

#include <cstring>
#include <vector>

#include "core/CSException.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"

namespace qzsettd {

using PropertySets::CPropertySetPtr;

namespace {

bool IsSecretKey(const std::string &name) {
  for (const SecretKey &secret : kSecretKeys)
    if (name == secret.key) return true;
  return false;
}

// Replaces the secrets of `set` and of every set nested in it; true when
// it replaced one.
bool MaskSet(const CPropertySetPtr &set) {
  // Secret names and nested sets are gathered first, so the set is not changed while its entries
  // are being walked.
  std::vector<std::string> secrets;
  std::vector<CPropertySetPtr> nested;
  for (const auto &entry : set->GetEntries()) {
    if (IsSecretKey(entry.first))
      secrets.push_back(entry.first);
    else if (entry.second.NestedSet())
      nested.push_back(entry.second.NestedSet());
  }
  bool masked = !secrets.empty();
  static const std::u16string marker(kSecretMarker, kSecretMarker + strlen(kSecretMarker));
  for (const std::string &name : secrets) {
    set->Remove(name.c_str());
    set->SetWString(name.c_str(), marker);
  }
  for (const CPropertySetPtr &child : nested) masked |= MaskSet(child);
  return masked;
}

}  // namespace

bool MayHoldSecrets(std::string_view xml) {
  for (const SecretKey &secret : kSecretKeys) {
    const size_t length = strlen(secret.key);
    for (size_t at = xml.find(secret.key); at != std::string_view::npos;
         at = xml.find(secret.key, at + length))
      if (at > 0 && xml[at - 1] == '<') return true;
  }
  return false;
}

std::string MaskSecrets(const std::string &xml) {
  if (!MayHoldSecrets(xml)) return xml;
  CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(xml, PropertySets::kRootXml);
  if (!set) return kSecretMarker;
  if (!MaskSet(set)) return xml;
  try {
    return PropertySets::PropertySetToXmlUtf8(set, PropertySets::kRootXml);
  } catch (const CSException &) {
    return kSecretMarker;
  }
}

}  // namespace qzsettd
