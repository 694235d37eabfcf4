// VDI answers that stored objects give: the VDI pools (table 15) and hosts
// (table 2) of a site (410, 412), the guests that hosts list in their
// "GuestSettings" (504, 506), and the persistent-guest records (table 16:
// 504 by record, 514, and the persistent users 627, 629). What needs a
// hypervisor or a guest agent is not served.
#include "commands/CommandCall.h"
#include "common/SetValues.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// The objects as numbered sets (prefix + index from 1), each with its "ID".
CPropertySetPtr NumberedObjects(const char *prefix, const std::vector<ObjectRecord> &records) {
  CPropertySetPtr list = CPropertySet::Create();
  uint32_t index = 0;
  for (const ObjectRecord &r : records) {
    CPropertySetPtr entry = CPropertySet::Create();
    entry->SetUInt32("ID", r.id);
    PutObject(*entry, r, true);
    list->SetPropertySet(NumberedName(prefix, ++index).c_str(), entry);
  }
  return list;
}

// The guests a host's settings list: "GuestSettings" holds "Guest0001",
// "Guest0002", ... up to the first that is missing.
std::vector<CPropertySetPtr> HostGuests(const ObjectRecord &host) {
  std::vector<CPropertySetPtr> guests;
  CPropertySetPtr settings = PropertySets::XmlToPropertySetUtf8(host.data, PropertySets::kRootXml);
  CPropertySetPtr list, guest;
  if (!settings || !settings->GetPropertySet("GuestSettings", list) || !list) return guests;
  for (uint32_t i = 1; list->GetPropertySet(NumberedName("Guest", i).c_str(), guest) && guest; ++i)
    guests.push_back(guest);
  return guests;
}

}  // namespace

void CommandProcessor::Call::NativePoolList() {
  uint32_t site = 0;
  std::vector<ObjectRecord> pools;
  if (!U32("SiteID", site)) return;
  if (!m_store.ListObjects(kTableVdiPools, site, pools)) return FailStore();
  Reply().SetPropertySet("VDI_POOL_LIST", NumberedObjects("Pool", pools));
  Reply().SetUInt32("VDI_LAST_ERROR", 0);
}

void CommandProcessor::Call::PhysicalHostList() {
  uint32_t site = 0;
  std::vector<ObjectRecord> hosts;
  if (!U32("SiteID", site)) return;
  if (!m_store.ListObjects(kTableVdiHosts, site, hosts)) return FailStore();
  Reply().SetPropertySet("VDI_PHYSICAL_HOST_LIST", NumberedObjects("Host", hosts));
  Reply().SetUInt32("VDI_LAST_ERROR", 0);
}

// By host and guest id: "Ret" 1 when host "HstID" (of the site, or any for
// "SiteID" 0) lists a guest whose "ID" is "GstID". By "PrstID": 1 when that
// persistent-guest record exists there.
void CommandProcessor::Call::IsGuestInDb() {
  uint32_t site = 0, id = 0;
  std::string guestId;
  if (!U32("SiteID", site)) return;
  ObjectRecord record;
  bool found = false;
  if (OptU32("PrstID", id)) {
    const StoreStatus status = m_store.GetObject(kTablePersistentGuests, id, record);
    if (status == StoreStatus::kFailed) return FailStore();
    found = status == StoreStatus::kOk && (site == 0 || record.siteId == site);
  } else {
    if (!U32("HstID", id) || !Text("GstID", guestId)) return;
    const StoreStatus status = m_store.GetObject(kTableVdiHosts, id, record);
    if (status == StoreStatus::kFailed) return FailStore();
    if (status == StoreStatus::kOk && (site == 0 || record.siteId == site))
      for (const CPropertySetPtr &guest : HostGuests(record)) {
        std::string text;
        found = found || (ReadUtf8(guest, "ID", text) && text == guestId);
      }
  }
  Reply().SetUInt32("Ret", found ? 1 : 0);
}

// "Ret" 1 when a guest of host "HstID" (every host of the site for 0) has
// "GstName" as its "DisplayName".
void CommandProcessor::Call::IsGuestNameInUse() {
  uint32_t site = 0, hostId = 0;
  std::string name;
  if (!U32("SiteID", site) || !U32("HstID", hostId) || !Text("GstName", name)) return;
  std::vector<ObjectRecord> hosts;
  if (!m_store.ListObjects(kTableVdiHosts, site, hosts)) return FailStore();
  bool used = false;
  for (const ObjectRecord &host : hosts) {
    if (hostId != 0 && host.id != hostId) continue;
    for (const CPropertySetPtr &guest : HostGuests(host)) {
      std::string text;
      used = used || (ReadUtf8(guest, "DisplayName", text) && text == name);
    }
  }
  Reply().SetUInt32("Ret", used ? 1 : 0);
}

// The persistent-guest record "PrstID": its settings as "PrstGstInfo" and
// "DBSucc" 1; "DBSucc" 0 when the site holds no such record.
void CommandProcessor::Call::GetAllInfo() {
  uint32_t site = 0, id = 0;
  if (!U32("SiteID", site) || !U32("PrstID", id)) return;
  ObjectRecord record;
  const StoreStatus status = m_store.GetObject(kTablePersistentGuests, id, record);
  if (status == StoreStatus::kFailed) return FailStore();
  if (status == StoreStatus::kNotFound || (site != 0 && record.siteId != site)) {
    Reply().SetUInt32("DBSucc", 0);
    return;
  }
  CPropertySetPtr info = PropertySets::XmlToPropertySetUtf8(record.data, PropertySets::kRootXml);
  Reply().SetPropertySet("PrstGstInfo", info ? info : CPropertySet::Create());
  Reply().SetUInt32("DBSucc", 1);
}

// The persistent-guest records of the site (every site for 0) as
// "PersUser0001", ... in id order, and their ids as "ID" ("1;2;3").
void CommandProcessor::Call::GetPersistentUsers() {
  uint32_t site = 0;
  if (!U32("SiteID", site)) return;
  std::vector<ObjectRecord> records;
  if (!m_store.ListObjects(kTablePersistentGuests, site, records)) return FailStore();
  std::string ids;
  for (const ObjectRecord &r : records) ids += (ids.empty() ? "" : ";") + std::to_string(r.id);
  Reply().SetPropertySet("Data", NumberedObjects("PersUser", records));
  Reply().SetWString("ID", Wide(ids));
}

// Deletes the listed records of the site: all of them, or none when one is
// not there.
void CommandProcessor::Call::DeletePersistentUsers() {
  uint32_t site = 0;
  std::vector<uint32_t> ids;
  if (!U32("SiteID", site)) return;
  if (m_request->Find("ID") && !ReadNumberArray(m_request, "ID", ids))
    return Fail(kErrInvalidRequest, "\"ID\" is not a list of ids.");
  for (uint32_t id : ids) {
    ObjectRecord record;
    if (!LoadObject(kTablePersistentGuests, id, record)) return;
    if (site != 0 && record.siteId != site)
      return Fail(kErrNotFound, "Persistent guest " + std::to_string(id) + " is not in site " +
                                    std::to_string(site) + ".");
    if (!RemoveObject(kTablePersistentGuests, id)) return;
  }
}

}  // namespace qzsettd
