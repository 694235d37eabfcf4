/*
 * Exchanges VDI pools and their members with property sets. A pool exchanges its common server
 * fields, the member counter, and then the numbered Servers list. For each element, NewPoolMember
 * picks the member class from Typ, and each subclass exchanges its own key fields. A process-wide
 * counter hands out member IDs: reading a pool sets it from PoolMemberIndex, and a member read
 * with ID 0 takes the next number. On writing, members always use ModeWriteChanged, and template
 * mode emits a descriptor of the six member kinds instead of the members.
 */
#include "model/VdiPools.h"

#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "model/NumberedList.h"

namespace qz::model {

using PropertySets::CPropertySet;

// One counter for the whole process, shared by all pools; reading any pool overwrites it.
std::atomic<uint32_t> &PoolMemberCounter() {
  static std::atomic<uint32_t> counter{0};
  return counter;
}

namespace {

// Returns the value after the increment: a counter at 4 yields 5 and is left at 5.
uint32_t NextMemberNumber() { return PoolMemberCounter().fetch_add(1) + 1; }

// Texts of a member's key keep their value when absent; written always.
void ExchangeKeyText(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                     std::u16string &field) {
  if (IsReading(mode)) {
    std::u16string text;
    // When GetText fails, field keeps its previous value.
    if (PropertySets::GetText(set, key, text)) field = std::move(text);
    return;
  }
  PropertySets::SetWString(set, key, field);
}

// A signed value leaves the counter; anything else unusable resets it.
void ExchangePoolMemberIndex(CPropertySetPtr &set, ExchangeMode mode) {
  static const char kKey[] = "PoolMemberIndex";
  std::atomic<uint32_t> &counter = PoolMemberCounter();
  if (IsReading(mode)) {
    const PropertySets::PS_TYPE type = set ? set->GetType(kKey) : PropertySets::PS_TYPE_NONE;
    // Example: an INT32 value leaves the counter untouched, a UINT32 of 7 sets it to 7, and a
    // missing key sets it to 0.
    if (type == PropertySets::PS_TYPE_INT32) return;
    uint32_t value = 0;
    if (type == PropertySets::PS_TYPE_UINT32)
      set->GetUInt32(kKey, value);
    else if (!GetUInt32FromText(set, kKey, value))
      value = 0;
    counter.store(value);
    return;
  }
  const uint32_t value = counter.load();
  // Written in modes that write everything, or whenever the counter is nonzero.
  if (WritesEverything(mode) || value != 0) PropertySets::SetUInt32(set, kKey, value);
}

// "Servers" = {"Servers0001" = member, ...}: numbered in hexadecimal, every
// member written. Its template form is a descriptor of its own (below).
const NumberedListFormat kMemberList{"Servers",
                                     "Servers",
                                     ListReading::AllInNameOrder,
                                     EmptyElements::Kept,
                                     DescriptorPlace::None,
                                     kElementPoolMemberList,
                                     false,
                                     true};

}  // namespace

std::u16string CPoolMemberInfo::DescribeKey() const {
  CPropertySetPtr key = CPropertySet::Create();
  WriteKey(key);
  // An empty key gives an empty description rather than XML. A serialization exception also yields
  // an empty string.
  if (key->Empty()) return {};
  try {
    return PropertySets::PropertySetToXml(key, PropertySets::kRootXml);
  } catch (const CSException &) {
    return {};
  }
}

bool CPoolMemberInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "Name", m_name, u"");
  ExchangeUInt32(set, mode, "Typ", m_typ, kMemberPool);
  // The number is drawn before ID is read, so the counter advances for every member read with m_id
  // 0, whether or not the set then supplies an ID.
  if (IsReading(mode) && m_id == 0) m_id = NextMemberNumber();
  ExchangeUInt32NoDefault(set, mode, "ID", m_id);
  ExchangeKey(set, mode);
  return true;
}

// For this kind, only the host ID forms the key.
void CMemberAllGuestsInHost::WriteKey(CPropertySetPtr &set) const {
  PropertySets::SetUInt32(set, "Servers", m_hostId);
}
void CMemberAllGuestsInHost::ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32NoDefault(set, mode, "Servers", m_hostId);
}

void CMemberGuest::WriteKey(CPropertySetPtr &set) const {
  PropertySets::SetUInt32(set, "Servers", m_hostId);
}
void CMemberGuest::ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeKeyText(set, mode, "GID", m_guestId);
  ExchangeUInt32NoDefault(set, mode, "Servers", m_hostId);
}

void CMemberNativePool::WriteKey(CPropertySetPtr &set) const {
  // This kind's key combines the NPID text and the host ID, the same fields ExchangeKey stores.
  PropertySets::SetWString(set, "NPID", m_nativePoolId);
  PropertySets::SetUInt32(set, "Servers", m_hostId);
}
void CMemberNativePool::ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeKeyText(set, mode, "NPID", m_nativePoolId);
  ExchangeUInt32NoDefault(set, mode, "Servers", m_hostId);
}

void CMemberPool::WriteKey(CPropertySetPtr &set) const {
  PropertySets::SetUInt32(set, "PID", m_poolId);
}
void CMemberPool::ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32NoDefault(set, mode, "PID", m_poolId);
}

void CMemberTemplate::WriteKey(CPropertySetPtr &set) const {
  PropertySets::SetUInt32(set, "TID", m_templateId);
}
void CMemberTemplate::ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32NoDefault(set, mode, "TID", m_templateId);
}

std::unique_ptr<CPoolMemberInfo> NewPoolMember(const CPropertySetPtr &set) {
  uint32_t kind = kMemberPool;
  const PropertySets::PS_TYPE type = set ? set->GetType("Typ") : PropertySets::PS_TYPE_NONE;
  // A signed Typ rejects the element outright. An absent or unreadable Typ falls back to the pool
  // kind.
  if (type == PropertySets::PS_TYPE_INT32) return nullptr;
  if (type == PropertySets::PS_TYPE_UINT32)
    set->GetUInt32("Typ", kind);
  else if (!GetUInt32FromText(set, "Typ", kind))
    kind = kMemberPool;

  std::unique_ptr<CPoolMemberInfo> member;
  switch (kind) {
    case kMemberAllGuestsInHost:
      member = std::make_unique<CMemberAllGuestsInHost>();
      break;
    case kMemberAllGuestsInFarm:
      member = std::make_unique<CMemberAllGuestsInFarm>();
      break;
    case kMemberGuest:
      member = std::make_unique<CMemberGuest>();
      break;
    case kMemberNativePool:
      member = std::make_unique<CMemberNativePool>();
      break;
    case kMemberPool:
      member = std::make_unique<CMemberPool>();
      break;
    case kMemberTemplate:
      member = std::make_unique<CMemberTemplate>();
      break;
    // Unknown kinds yield null, and the pool's reader skips null members.
    default:
      return nullptr;
  }
  // Copied because Exchange takes a non-const pointer reference and set is const here.
  CPropertySetPtr source = set;
  member->Exchange(source, ModeRead);
  return member;
}

void WritePoolMemberList(CPropertySetPtr &set, ExchangeMode mode, const PoolMembers &members) {
  // Template mode writes only a descriptor. It names Typ as the type selector, uses the
  // all-guests-in-farm kind as the default, and lists the kinds as indexed ObjectType entries 0 to
  // 5.
  if (mode == ModeWriteTemplate) {
    const TemplateDescriptor list{kMemberList.elementName, kMemberList.wideDescriptorName,
                                  kMemberList.elementType};
    CPropertySetPtr descriptor = list.ToSet();
    descriptor->SetString("ObjectTypeStr", "Typ");
    descriptor->SetUInt32("ObjectTypeDef", kElementMemberAllGuestsInFarm);
    const uint32_t kinds[] = {kElementMemberAllGuestsInHost,
                              kElementMemberAllGuestsInFarm,
                              kElementMemberGuest,
                              kElementMemberNativePool,
                              kElementMemberPool,
                              kElementMemberTemplate};
    // The bound of 6 must match the size of kinds.
    for (uint32_t typ = 0; typ < 6; ++typ)
      descriptor->SetUInt32(IndexedName("ObjectType", typ).c_str(), kinds[typ]);
    PropertySets::EnsureSet(set);
    set->SetPropertySet(kMemberList.key, descriptor);
    return;
  }
  // Members write only what differs from their defaults, whatever the mode.
  WriteNumberedList(
      set, ModeWriteChanged, kMemberList, members.size(),
      [&](size_t i, CPropertySetPtr &element) { members[i]->Exchange(element, ModeWriteChanged); });
}

bool CVDIPool::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeServer(set, mode, "Name");
  ExchangeUInt32(set, mode, "Default", m_default, 0);
  ExchangeString(set, mode, "WildCard", m_wildCard, u"*");
  ExchangePoolMemberIndex(set, mode);
  // Writing ends here; the counter has already been written before the member list.
  if (!IsReading(mode)) {
    WritePoolMemberList(set, mode, m_members);
    return true;
  }
  // Existing members are discarded first, so reading twice does not duplicate them.
  m_members.clear();
  ReadNumberedList(set, kMemberList, [&](CPropertySetPtr &element) {
    std::unique_ptr<CPoolMemberInfo> member = NewPoolMember(element);
    if (!member) return;
    // If m_id is still 0 after Exchange, which happens when the element's ID reads as 0, another
    // number is drawn here.
    if (member->m_id == 0) member->m_id = NextMemberNumber();
    m_members.push_back(std::move(member));
  });
  return true;
}

}  // namespace qz::model
