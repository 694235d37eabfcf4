// Icons (table 31): the icon file bytes, found again by their MD5.
#include <openssl/evp.h>

#include <cctype>

#include "commands/CommandCall.h"
#include "store/StoreXml.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Lower-case hex of the MD5 of the bytes, as clients compare it.
bool Md5Hex(const std::string &bytes, std::string &out) {
  // EVP_Digest sets length. For MD5 it is 16 bytes, which gives 32 hex characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
    return false;
  static const char digits[] = "0123456789abcdef";
  out.clear();
  for (unsigned i = 0; i < length; ++i) {
    // The high nibble comes first, then the low one: byte 0xA7 gives "a7".
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return true;
}

void PutIcon(CPropertySet &set, const IconRecord &icon) {
  set.SetWString("MD5", Wide(icon.md5));
  // The byte count is narrowed to uint32_t for SetBinary.
  set.SetBinary("Data", icon.bytes.data(), static_cast<uint32_t>(icon.bytes.size()));
}

}  // namespace

// Exposes the same hashing beyond this file, so other code computes icon MD5s exactly the way
// CreateIcon does.
bool IconMd5Hex(const std::string &bytes, std::string &out) { return Md5Hex(bytes, out); }

// Lists every icon with its full bytes and MD5. Entries are keyed by CacheEntryName, next to the
// id list.
void CommandProcessor::Call::EnumIcons() {
  std::vector<IconRecord> icons;
  if (!m_store.ListIcons(icons)) {
    FailStore();
    return;
  }
  std::vector<uint32_t> ids;
  CPropertySetPtr cache = CPropertySet::Create();
  for (const IconRecord &icon : icons) {
    ids.push_back(icon.id);
    CPropertySetPtr entry = CPropertySet::Create();
    PutIcon(*entry, icon);
    cache->SetPropertySet(CacheEntryName(icon.id).c_str(), entry);
  }
  PutIdList(Reply(), ids);
  Reply().SetPropertySet("Data", cache);
}

void CommandProcessor::Call::GetIcon() {
  uint32_t id = 0;
  if (!U32("ID", id)) return;
  IconRecord icon;
  switch (m_store.GetIcon(id, icon)) {
    case StoreStatus::kOk:
      PutIcon(Reply(), icon);
      return;
    case StoreStatus::kNotFound:
      Fail(kErrNotFound, "No icon " + std::to_string(id) + ".");
      return;
    default:
      FailStore();
  }
}

void CommandProcessor::Call::CreateIcon() {
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  // A failed read, a null pointer or zero length all count as missing data.
  if (!m_request->GetBinary("Data", bytes, length) || !bytes || length == 0) {
    Fail(kErrInvalidRequest, "Missing or empty icon \"Data\".");
    return;
  }
  if (!MayChange(0)) return;  // icons serve the whole farm
  IconRecord icon;
  icon.bytes.assign(reinterpret_cast<const char *>(bytes), length);
  // A hashing failure is reported as a store failure.
  if (!Md5Hex(icon.bytes, icon.md5)) {
    FailStore();
    return;
  }
  // The same bytes twice give the same icon.
  uint32_t existing = 0;
  // A matching MD5 returns the existing icon's id as NewObjID. Nothing is inserted or announced in
  // that case.
  switch (m_store.FindIcon(icon.md5, existing)) {
    case StoreStatus::kOk:
      Reply().SetUInt32("NewObjID", existing);
      return;
    case StoreStatus::kNotFound:
      break;
    default:
      FailStore();
      return;
  }
  if (m_store.InsertIcon(icon) != StoreStatus::kOk) {
    FailStore();
    return;
  }
  Reply().SetUInt32("NewObjID", icon.id);
  // Announce takes an ObjectRecord, so a record carrying only the icons table and the new id
  // stands for the icon. Its other fields keep their defaults.
  ObjectRecord announced;
  announced.table = kTableIcons;
  announced.id = icon.id;
  Announce(kActionCreated, announced);
}

// Deleting needs the same farm-wide permission as creating, site 0.
void CommandProcessor::Call::DeleteIcon() {
  uint32_t id = 0;
  if (!U32("ID", id) || !MayChange(0)) return;
  switch (m_store.DeleteIcon(id)) {
    case StoreStatus::kOk: {
      ObjectRecord announced;
      announced.table = kTableIcons;
      announced.id = id;
      Announce(kActionDeleted, announced);
      return;
    }
    case StoreStatus::kNotFound:
      Fail(kErrNotFound, "No icon " + std::to_string(id) + ".");
      return;
    default:
      FailStore();
  }
}

void CommandProcessor::Call::FindIcon() {
  std::string md5;
  if (!Text("MD5", md5)) return;
  // The requested MD5 is lower-cased so that upper-case hex from a client matches the lower-case
  // form Md5Hex stores. The reply field here is IconID.
  for (char &c : md5) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  uint32_t id = 0;
  switch (m_store.FindIcon(md5, id)) {
    case StoreStatus::kOk:
      Reply().SetUInt32("IconID", id);
      return;
    case StoreStatus::kNotFound:
      Fail(kErrNotFound, "No icon with MD5 " + md5 + ".");
      return;
    default:
      FailStore();
  }
}

}  // namespace qzsettd
