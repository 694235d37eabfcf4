/*
 * Exchanges the second-level authentication settings with property sets: each of three provider
 * blocks lives in its own nested set, followed by the type, the exclusion flags and the exclusion
 * lists. Provider blocks and the attribute list go through local helpers that decide what a
 * missing key or an empty result means. The IP range lists reuse the range exchanges of the site
 * blocks.
 */
#include "model/SecondLevelAuth.h"

#include "model/NumberedList.h"

namespace qz::model {

using PropertySets::CPropertySet;

namespace {

const char kDefaultServerPath[] = "http://localhost/OTPAuthentication/Service.asmx";
const char kDefaultWebServURL[] = "http://localhost/TMSWebAPI/Service.asmx";
constexpr uint32_t kElementUnserved = 0xFF00000F;  // no default is served for it

// Only an integer counts (low 16 bits); anything else gives 0.
void ExchangeUInt16(CPropertySetPtr &set, ExchangeMode mode, const char *key, uint16_t &field) {
  if (IsReading(mode)) {
    // For example, a UInt32 of 70000 reads as 4464, and a text value reads as 0.
    field = 0;
    const PropertySets::CPropertyValue *value = set ? set->Find(key) : nullptr;
    if (value && (value->Type() == PropertySets::PS_TYPE_UINT32 ||
                  value->Type() == PropertySets::PS_TYPE_INT32))
      field = static_cast<uint16_t>(value->Integer() & 0xFFFF);
    return;
  }
  // Zero is written only when the mode writes everything; since reading turns an absent key into
  // 0, leaving it out changes nothing.
  if (WritesEverything(mode) || field != 0) PropertySets::SetUInt32(set, key, field);
}

// Read from the nested set (absent: an empty one, so the block takes its
// defaults); written into a fresh set stored only when it holds a value.
template <class Block>
void ExchangeProviderBlock(CPropertySetPtr &set, ExchangeMode mode, const char *key, Block &block) {
  CPropertySetPtr nested;
  if (IsReading(mode)) {
    // A null outer set or a missing key gives a fresh empty set, so the block reads its fallback
    // values.
    if (!set || !set->GetPropertySet(key, nested)) nested = CPropertySet::Create();
    block.Exchange(nested, mode);
    return;
  }
  nested = CPropertySet::Create();
  block.Exchange(nested, mode);
  // A block that put no key into the nested set leaves no key in the outer set either.
  if (!nested->Empty()) {
    PropertySets::EnsureSet(set);
    set->SetPropertySet(key, nested);
  }
}

}  // namespace

bool CDeepnetSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "ServerPath", m_serverPath, u"");
  ExchangeUInt32(set, mode, "SSL", m_ssl, 0);
  ExchangeString(set, mode, "App", m_app, u"");
  ExchangeString(set, mode, "AppID", m_appId, u"");
  ExchangeString(set, mode, "DefDomain", m_defDomain, u"");
  ExchangeUInt32(set, mode, "CTFU", m_ctfu, 0);
  ExchangeUInt32(set, mode, "DNType", m_dnType, 1);
  ExchangeUInt32(set, mode, "TokenType", m_tokenType, 0);
  ExchangeString(set, mode, "DNAgent", m_dnAgent, u"ASXG");
  ExchangeUInt32(set, mode, "ActSMS", m_actSMS, 1);
  ExchangeUInt32(set, mode, "ActEmail", m_actEmail, 1);
  return true;
}

// The constructor starts with the same two paths that Exchange falls back to, so a new object and
// one read from an empty set agree.
CSafenetSettings::CSafenetSettings()
    : m_serverPath(kDefaultServerPath), m_webServURL(kDefaultWebServURL) {}

bool CSafenetSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeNarrowString(set, mode, "ServerPath", m_serverPath, kDefaultServerPath);
  ExchangeNarrowString(set, mode, "WebServURL", m_webServURL, kDefaultWebServURL);
  ExchangeNarrowString(set, mode, "UsrStre", m_usrStre, "");
  ExchangeUInt32(set, mode, "CTFU", m_ctfu, 0);
  return true;
}

CRadiusAttrInfo::CRadiusAttrInfo(const CPropertySetPtr &set) {
  // A local copy is needed because Exchange takes a non-const reference.
  CPropertySetPtr source = set;
  Exchange(source, ModeRead);
}

bool CRadiusAttrInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "Type", m_type, 1);
  ExchangeUInt32(set, mode, "Vid", m_vid, 0);
  ExchangeString(set, mode, "Vname", m_vname, u"");
  ExchangeUInt16(set, mode, "id", m_id);  // default 0
  ExchangeString(set, mode, "value", m_value, u"");
  ExchangeString(set, mode, "name", m_name, u"");
  return true;
}

bool CRadiusSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "Server", m_server, u"");
  // 1812 is the standard RADIUS authentication port.
  ExchangeUInt32(set, mode, "Port", m_port, 1812);
  ExchangeUInt32(set, mode, "Timeout", m_timeout, 3);
  ExchangeString(set, mode, "Secret", m_secret, u"");
  ExchangeUInt32(set, mode, "PwdEnc", m_pwdEnc, 0);
  ExchangeUInt32(set, mode, "UsernameOnly", m_usernameOnly, 0);
  ExchangeUInt32(set, mode, "Retries", m_retries, 3);
  ExchangeAttributes(set, mode);
  return true;
}

// "Attr" = {"attr0001" = ..., ...}; the template form adds a descriptor "attr".
void CRadiusSettings::ExchangeAttributes(CPropertySetPtr &set, ExchangeMode mode) {
  static const NumberedListFormat kFormat{"Attr",
                                          "attr",
                                          ListReading::AllInNameOrder,
                                          EmptyElements::SkippedKeepingNumber,
                                          DescriptorPlace::InsideList,
                                          kElementUnserved};
  if (IsReading(mode)) {
    // Each element is read by the CRadiusAttrInfo constructor and appended, so attributes already
    // in m_attributes stay ahead of the new ones.
    ReadNumberedList(set, kFormat,
                     [&](CPropertySetPtr &element) { m_attributes.emplace_back(element); });
    return;
  }
  // Index i of m_attributes is written as the i-th element, in vector order.
  WriteNumberedList(
      set, mode, kFormat, m_attributes.size(),
      [&](size_t i, CPropertySetPtr &element) { m_attributes[i].Exchange(element, mode); });
}

bool CSecLevAuthSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // The provider blocks come first, each independent of the others and of the type that follows.
  ExchangeProviderBlock(set, mode, "Deepnet", m_deepnet);
  ExchangeProviderBlock(set, mode, "Safenet", m_safenet);
  ExchangeProviderBlock(set, mode, "Radius", m_radius);
  ExchangeUInt32(set, mode, "Type", m_type, 0);
  ExchangeUInt32(set, mode, "SecLevExcl", m_secLevExcl, 0);
  ExchangeUInt32(set, mode, "ExcGWIPs", m_excGWIPs, 0);
  ExchangeUInt32(set, mode, "ExcClIPs", m_excClIPs, 0);
  ExchangeUInt32(set, mode, "ExcClMAC", m_excClMAC, 0);
  ExchangeStringList(set, mode, "ExcClMACLst", m_excClMACLst, u";");
  // The user, IPv4 and IPv6 exclusion lists are emptied before a read so the stored lists replace
  // them.
  if (IsReading(mode)) m_secLevExclLst.clear();
  ExchangeUserFilterList(set, mode, "SecLevExclLst", m_secLevExclLst);
  if (IsReading(mode)) {
    m_excClIPsLst.clear();
    m_excClIPsv6Lst.clear();
  }
  ExchangeIPv4RangeList(set, mode, "ExcClIPsLst", m_excClIPsLst);
  ExchangeIPv6RangeList(set, mode, "ExcClIPsv6Lst", m_excClIPsv6Lst);
  ExchangeServerList(m_excGWIPsLst, set, mode, nullptr, nullptr, "ExcGWIPsLst", 0, u"");
  return true;
}

}  // namespace qz::model
