/*
 * Helpers for what a client is sent about a published object: a nested desk size, an icon that is
 * checked against its stated size, and a whole set turned into base64 text held as UTF-16. The
 * icon and desk size are written into a caller's set, which is created on demand.
 */
#include "model/PubClientParts.h"

#include "core/PropertySetXml.h"
#include "model/Base64Lines.h"
#include "model/PubObjects.h"

namespace qz::model {

void WriteDeskSize(CPropertySetPtr &set, const CDesktopSize &size) {
  CPropertySetPtr deskSize = PropertySets::CPropertySet::Create();
  deskSize->SetUInt32("UseAvailableArea", size.useAvailableArea);
  deskSize->SetUInt32("Width", size.width);
  deskSize->SetUInt32("Hight", size.height);
  PropertySets::EnsureSet(set);
  set->SetPropertySet("DeskSize", deskSize);
}

void WriteLaunchIcon(CPropertySetPtr &set, const CPubObject &object) {
  // Example: a 60000-byte icon, or one whose 500 stated bytes arrive as 400, leaves set untouched.
  constexpr uint32_t kLargestIcon = 59999;
  // Bytes and size that disagree are no icon, as on reading.
  if (object.m_iconSize == 0 || object.m_iconSize > kLargestIcon ||
      object.m_icon.size() != object.m_iconSize)
    return;
  PropertySets::EnsureSet(set);
  set->SetBinary("Icon", object.m_icon.data(), static_cast<uint32_t>(object.m_icon.size()));
  set->SetUInt32("IconSize", object.m_iconSize);
}

std::optional<std::u16string> EncodeSetForClient(const CPropertySetPtr &set, const char *root) {
  std::string xml;
  try {
    // Only the XML writer's Win32 exception is caught; it means the set cannot go out, so the
    // caller gets no text at all.
    xml = PropertySets::PropertySetToXmlUtf8(set, root);
  } catch (const CSWin32Exception &) {
    return std::nullopt;
  }
  const std::string base64 = EncodeBase64Lines(xml);
  // Each base64 character is a single ASCII byte, so widening it byte by byte to char16_t gives
  // the same text.
  return std::u16string(base64.begin(), base64.end());  // ASCII only
}

}  // namespace qz::model
