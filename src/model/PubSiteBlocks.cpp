/*
 * Maps setting objects and per-site blocks of published resources onto property sets, with one
 * Exchange(set, mode) per type serving both reading and writing. Each block class runs its base
 * Exchange first and then its own keys. Parts the owner can mark as replicated go through
 * ExchangePartByRule, which decides whether this block writes the part, skips it, or on reading
 * copies it from site 0's block. The virtual ExchangePart then dispatches the part: each class
 * handles its own parts and passes the rest to its base.
 */
#include "model/PubSiteBlocks.h"

#include "model/ItemSetList.h"
#include "model/NumberedList.h"
#include "model/PubObjects.h"

namespace qz::model {

using PropertySets::CPropertySet;

namespace {

const char16_t kDefaultStartPath[] = u"Vello Remote Desktops & Applications\\%Groups%";

}  // namespace

// The header's extern declarations give these arrays external linkage, and CTextFilterEntry is
// instantiated on their addresses, so CMACFilterEntry and CGatewayFilterEntry are distinct types
// although both hold one text.
const char kMacFilterKey[] = "Flt_MAC";
const char kGatewayFilterKey[] = "Flt_GW";

// ---- setting objects ----------------------------------------------------------

CPubShortcutsObject::CPubShortcutsObject() : startPath(kDefaultStartPath) {}

// Each fallback passed here equals the member's initial value in the header (StartShrt 1,
// InheritShortcuts 1, StartPath the built-in path, the rest 0), so a read that falls back
// everywhere matches a newly constructed object.
bool CPubShortcutsObject::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "DesktopShrt", desktopShrt, 0);
  ExchangeUInt32(set, mode, "StartUpShrt", startUpShrt, 0);
  ExchangeUInt32(set, mode, "StartShrt", startShrt, 1);
  ExchangeString(set, mode, "StartPath", startPath, kDefaultStartPath);
  ExchangeUInt32(set, mode, "RepShortcut", repShortcut, 0);
  ExchangeUInt32(set, mode, "InheritShortcuts", inheritShortcuts, 1);
  return true;
}

bool CPubDisplayObject::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "RepDisplay", repDisplay, 0);
  ExchangeUInt32(set, mode, "Height", height, 0);
  ExchangeUInt32(set, mode, "Width", width, 0);
  ExchangeUInt32(set, mode, "Depth", depth, 5);
  ExchangeUInt32(set, mode, "WaitForPrinters", waitForPrinters, 0);
  ExchangeUInt32(set, mode, "WaitForPrintersTimeout", waitForPrintersTimeout, 20);
  ExchangeUInt32(set, mode, "InheritDisplay", inheritDisplay, 1);
  return true;
}

bool CPubLicensingObject::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "RepLicensing", repLicensing, 0);
  ExchangeUInt32(set, mode, "NoShare", noShare, 0);
  ExchangeUInt32(set, mode, "OneInstPerUrs", oneInstPerUrs, 0);
  ExchangeUInt32(set, mode, "LicenseLimit", licenseLimit, 0);
  ExchangeUInt32(set, mode, "LimitNotify", limitNotify, 0);
  ExchangeUInt32(set, mode, "InheritLicening", inheritLicening, 1);
  return true;
}

bool CDesktopSize::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "UseAvailableArea", useAvailableArea, 0);
  ExchangeUInt32(set, mode, "Height", height, 0);
  ExchangeUInt32(set, mode, "Width", width, 0);
  // The limits apply only on reading: a stored height of 3000 becomes 0 while a width of exactly
  // 4096 is kept, and writing stores the fields as they are.
  if (IsReading(mode)) {
    if (height > 2048) height = 0;
    if (width > 4096) width = 0;
  }
  return true;
}

bool CServerAppAttributes::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "Target", target, u"");
  ExchangeString(set, mode, "Sartin", sartin, u"");
  ExchangeString(set, mode, "Parameters", parameters, u"");
  ExchangeUInt32(set, mode, "ServerID", serverId, 0);
  return true;
}

// Filter entries are written whole in every mode.
namespace {

// No fallback value is involved here: a read that GetText cannot satisfy leaves an empty string
// rather than the previous text, and a write calls SetWString every time, so even an empty text is
// stored under its key.
void ExchangeEntryText(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                       std::u16string &text) {
  if (IsReading(mode)) {
    if (!PropertySets::GetText(set, key, text)) text.clear();
    return;
  }
  PropertySets::SetWString(set, key, text);
}

}  // namespace

bool CClientFilterEntry::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeEntryText(set, mode, "Name", name);
  return true;
}

bool CIPv4Range::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32NoDefault(set, mode, "From", from);
  ExchangeUInt32NoDefault(set, mode, "To", to);
  return true;
}

bool CIPv6Range::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeEntryText(set, mode, "From", from);
  ExchangeEntryText(set, mode, "To", to);
  return true;
}

template <const char *kKey>
bool CTextFilterEntry<kKey>::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeEntryText(set, mode, kKey, text);
  return true;
}
template struct CTextFilterEntry<kMacFilterKey>;
template struct CTextFilterEntry<kGatewayFilterKey>;

bool ExchangeIPv4RangeList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                           std::vector<CIPv4Range> &list) {
  return ExchangeItemSetList(set, mode, key, list);
}

bool ExchangeIPv6RangeList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                           std::vector<CIPv6Range> &list) {
  return ExchangeItemSetList(set, mode, key, list);
}

// Each part exchanges its flag before its list; clearing only in read mode lets a read start from
// an empty vector while a write leaves the members as they are.
void CFiltering::ExchangeUserPart(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "Flt_User", fltUser, 0);
  ExchangeUInt32(set, mode, "LDAP", ldap, 2);
  ExchangeUInt32(set, mode, "ObjTypeSelection", objTypeSelection, 0);
  if (IsReading(mode)) users.clear();
  ExchangeUserFilterList(set, mode, "User", users);
}

void CFiltering::ExchangeClientPart(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "Flt_Client", fltClient, 0);
  if (IsReading(mode)) clients.clear();
  ExchangeItemSetList(set, mode, "Client", clients);
}

void CFiltering::ExchangeIPPart(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "Flt_IP", fltIP, 0);
  if (IsReading(mode)) {
    ip.clear();
    ipv6.clear();
  }
  ExchangeIPv4RangeList(set, mode, "IP", ip);
  ExchangeIPv6RangeList(set, mode, "IPv6", ipv6);
}

void CFiltering::ExchangeMACPart(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "Flt_MAC", fltMAC, 0);
  if (IsReading(mode)) macs.clear();
  ExchangeItemSetList(set, mode, "MAC", macs);
}

void CFiltering::ExchangeGatewayPart(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "Flt_GW", fltGW, 0);
  ExchangeItemSetList(set, mode, "GW", gateways);
}

bool CSelectedVDIGuest::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "HostID", hostId, 0);
  ExchangeString(set, mode, "GuestID", guestId, u"");
  ExchangeString(set, mode, "GuestName", guestName, u"");
  ExchangeString(set, mode, "HostName", hostName, u"");
  ExchangeUInt32(set, mode, "Typ", typ, 0);
  return true;
}

bool CPubDesktopAppSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "Target", target, u"");
  ExchangeString(set, mode, "Sartin", sartin, u"");
  ExchangeString(set, mode, "Parameters", parameters, u"");
  ExchangeUInt32(set, mode, "WinType", winType, 0);
  ExchangeUInt32(set, mode, "EnableExt", enableExt, 0);
  ext.Exchange(set, mode, false);
  return true;
}

// ---- blocks -------------------------------------------------------------------

bool CPPSS_Base::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // Enabled and SiteID come before the parts because ExchangePartByRule tests m_siteId, so on
  // reading, the site ID of this set must already be loaded when the rule for each filter part is
  // decided.
  ExchangeUInt32(set, mode, "Enabled", m_enabled, 1);
  ExchangeUInt32(set, mode, "SiteID", m_siteId, 0);
  ExchangePartByRule(PubPart::UserFilter, set, mode);
  ExchangePartByRule(PubPart::ClientFilter, set, mode);
  ExchangePartByRule(PubPart::IPFilter, set, mode);
  ExchangePartByRule(PubPart::MACFilter, set, mode);
  m_filters.ExchangeGatewayPart(set, mode);
  return true;
}

// Only the four filter parts are known here; any other part returns false, and derived classes
// call this from their default case so unknown parts fall through to it.
bool CPPSS_Base::ExchangePart(PubPart part, CPropertySetPtr &set, ExchangeMode mode) {
  switch (part) {
    case PubPart::UserFilter:
      m_filters.ExchangeUserPart(set, mode);
      return true;
    case PubPart::ClientFilter:
      m_filters.ExchangeClientPart(set, mode);
      return true;
    case PubPart::IPFilter:
      m_filters.ExchangeIPPart(set, mode);
      return true;
    case PubPart::MACFilter:
      m_filters.ExchangeMACPart(set, mode);
      return true;
    default:
      return false;
  }
}

// Site 0's block carries a replicated part, every other block its own value
// of a part that is not replicated.
bool CPPSS_Base::ExchangePartByRule(PubPart part, CPropertySetPtr &set, ExchangeMode mode) {
  // A null owner or a null flag counts as not replicated, so such a block always uses its own set.
  const uint32_t *flag = m_owner ? m_owner->ReplicationFlag(part) : nullptr;
  const bool replicated = flag && *flag;
  if (!IsReading(mode)) {
    // Writing into a non-empty set skips the part where this block does not carry it: with the
    // part replicated, a site 3 block skips it and site 0 writes it; with it not replicated, site
    // 0 skips it and site 3 writes it. An empty set receives the part in every case.
    if (!PropertySets::IsEmpty(set) && (replicated ? m_siteId != 0 : m_siteId == 0)) return true;
    return ExchangePart(part, set, mode);
  }
  if (replicated && m_siteId != 0) {
    // Without a block of site 0 there is no farm-wide value: the block keeps its own.
    CPPSS_Base *farm = m_owner->GetSiteBlock(0, false);
    if (farm && farm != this) {
      CPropertySetPtr farmWide = CPropertySet::Create();
      // Site 0's whole block is written into a fresh set, and its own rule writes a replicated
      // part at site 0, so the part is present there and is read back into this block; the set
      // passed in is ignored for this part. For example, site 2 reading a replicated user filter
      // gets site 0's users, not its own.
      farm->Exchange(farmWide, ModeWriteChanged);
      return ExchangePart(part, farmWide, ModeRead);
    }
  }
  return ExchangePart(part, set, mode);
}

bool CPPSS_Shortcuts::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  CPPSS_Base::Exchange(set, mode);
  ExchangePartByRule(PubPart::Shortcuts, set, mode);
  return true;
}

bool CPPSS_Shortcuts::ExchangePart(PubPart part, CPropertySetPtr &set, ExchangeMode mode) {
  if (part == PubPart::Shortcuts) return m_shortcuts.Exchange(set, mode);
  return CPPSS_Base::ExchangePart(part, set, mode);
}

bool CPPSS_TS_Base::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  CPPSS_Shortcuts::Exchange(set, mode);
  m_publishTo.Exchange(set, mode);
  return true;
}

bool CPPSS_TS_App::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  CPPSS_TS_Base::Exchange(set, mode);
  // "SrvAtt": the default attributes first, then the per-server overrides.
  std::vector<CServerAppAttributes> attributes;
  // Reading fills the local vector from "SrvAtt", and writing builds it so the default comes
  // first. For example, default D with overrides A and B is written as [D, A, B] and read back as
  // default D with overrides [A, B].
  if (IsReading(mode)) {
    m_serverOverrides.clear();
  } else {
    attributes.push_back(m_defaultAttributes);
    attributes.insert(attributes.end(), m_serverOverrides.begin(), m_serverOverrides.end());
  }
  ExchangeItemSetList(set, mode, "SrvAtt", attributes);
  ExchangePartByRule(PubPart::Extensions, set, mode);
  ExchangePartByRule(PubPart::Licensing, set, mode);
  ExchangePartByRule(PubPart::Display, set, mode);
  // With an absent or empty "SrvAtt", the overrides stay cleared but m_defaultAttributes keeps the
  // value it had before the read.
  if (IsReading(mode) && !attributes.empty()) {
    m_defaultAttributes = attributes.front();
    m_serverOverrides.assign(attributes.begin() + 1, attributes.end());
  }
  return true;
}

bool CPPSS_TS_App::ExchangePart(PubPart part, CPropertySetPtr &set, ExchangeMode mode) {
  switch (part) {
    case PubPart::Display:
      return m_display.Exchange(set, mode);
    case PubPart::Licensing:
      return m_licensing.Exchange(set, mode);
    case PubPart::Extensions:
      // EnableExt travels inside the Extensions part, so it follows the same replication rule as
      // the list; m_ext is emptied before a read so the stored list replaces it.
      ExchangeUInt32(set, mode, "EnableExt", m_enableExt, 0);
      if (IsReading(mode)) m_ext.RemoveAll();
      return m_ext.Exchange(set, mode, false);
    default:
      return CPPSS_TS_Base::ExchangePart(part, set, mode);
  }
}

bool CPPSS_PC_Desktop::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  CPPSS_Shortcuts::Exchange(set, mode);
  m_deskSize.Exchange(set, mode);
  ExchangeUInt32(set, mode, "PCID", m_pcId, 0);
  ExchangeUInt32(set, mode, "SiteID", m_siteId, 0);
  return true;
}

bool CPPSS_PC_DesktopApp::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  CPPSS_PC_Desktop::Exchange(set, mode);
  m_app.Exchange(set, mode);
  return true;
}

namespace {

// "SelectedGuests" = {"Guest0001" = ..., ...}: list 0 numbered first, list 1
// after it; the number advances for every guest, written or not.
void ExchangeSelectedGuests(CPropertySetPtr &set, ExchangeMode mode,
                            std::vector<CSelectedVDIGuest> &list0,
                            std::vector<CSelectedVDIGuest> &list1) {
  static const NumberedListFormat kFormat{"SelectedGuests",
                                          "Guest",
                                          ListReading::AllInNameOrder,
                                          EmptyElements::SkippedKeepingNumber,
                                          DescriptorPlace::InsideList,
                                          kElementSelectedGuest};
  if (IsReading(mode)) {
    ReadNumberedList(set, kFormat, [&](CPropertySetPtr &element) {
      CSelectedVDIGuest guest;
      guest.Exchange(element, ModeRead);
      // On reading, the list a guest lands in depends only on its Typ, not on the list it was
      // written from: Typ 1 goes to list 1, and any other value, such as 2, is stored as 0 in list
      // 0.
      if (guest.typ == 1) {
        list1.push_back(std::move(guest));
      } else {
        guest.typ = 0;
        list0.push_back(std::move(guest));
      }
    });
    return;
  }
  // Pointers into both vectors give the writer one index space: with two guests in list 0 and one
  // in list 1, i runs from 0 to 2 over list0[0], list0[1] and list1[0]. Neither vector may change
  // size while the write runs.
  std::vector<CSelectedVDIGuest *> guests;
  for (auto *list : {&list0, &list1})
    for (CSelectedVDIGuest &guest : *list) guests.push_back(&guest);
  WriteNumberedList(set, mode, kFormat, guests.size(), [&](size_t i, CPropertySetPtr &element) {
    guests[i]->Exchange(element, mode);
  });
}

}  // namespace

bool CPPSS_VDI_Desktop::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  CPPSS_Shortcuts::Exchange(set, mode);
  ExchangeUInt32(set, mode, "GuestOS", m_guestOS, 0);
  ExchangeUInt32(set, mode, "MatchingMode", m_matchingMode, 0);
  ExchangeUInt32(set, mode, "NameRule", m_nameRule, 0);
  ExchangeUInt32(set, mode, "PoolID", m_poolId, 0xFFFFFFFF);
  ExchangeUInt32(set, mode, "Prsistnt", m_prsistnt, 1);
  ExchangeSelectedGuests(set, mode, m_guestsList0, m_guestsList1);
  ExchangeUInt32(set, mode, "SiteID", m_siteId, 0);
  return true;
}

bool CPPSS_VDI_DesktopApp::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  CPPSS_VDI_Desktop::Exchange(set, mode);
  m_app.Exchange(set, mode);
  return true;
}

}  // namespace qz::model
