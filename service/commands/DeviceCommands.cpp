// Devices (table 21): adding and listing them (80, 136), and the device
// forms of create, update and find (3, 5, 21), which name a device by its
// hardware id and configuration.
#include "commands/CommandCall.h"
#include "commands/ObjectData.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// An absent NewObjID leaves wanted at this value, which is then turned into id 0. A request that
// sends exactly 0xFFFFFFFF gets the same result.
constexpr uint32_t kNoId = 0xFFFFFFFF;

// Writes the device-only fields next to the generic object fields that PutObject writes for each
// entry of EnumDevices.
void PutDeviceFields(CPropertySet &set, const DeviceRecord &d) {
  set.SetWString("HWID", Wide(d.hwid));
  set.SetUInt32("Config", d.config);
  set.SetUInt32("Type", d.type);
  set.SetUInt32("State", d.state);
  set.SetUInt32("ParentID", d.object.parentId);
}

constexpr const char *kEmptyHwid = "The hardware id \"HWID\" is empty.";

}  // namespace

// Registers a device idempotently. HWID is required and must not be empty. If the pair of hardware
// id and configuration is already stored, the reply gives that record's id and state and nothing
// is written or announced.
void CommandProcessor::Call::AddDevice() {
  DeviceRecord device;
  if (!NameText("HWID", true, device.hwid)) return;
  if (device.hwid.empty()) return Fail(kErrInvalidRequest, kEmptyHwid);
  OptU32("Config", device.config);
  OptU32("Type", device.type);
  if (!NameText("Name", false, device.object.name)) return;
  // A new device starts with kNoSettingsXml as its data. The request supplies no data for it.
  device.object.data = kNoSettingsXml;
  OptU32("ParentID", device.object.parentId);
  OptU32("State", device.state);
  DeviceStore &devices = m_store.Catalogue().devices;
  // A device that is already known keeps its record: the reply says which
  // one it is and in what state.
  uint32_t existing = 0;
  // Any status other than kOk or kNotFound counts as a store failure.
  switch (devices.Find(device.hwid, device.config, existing)) {
    case StoreStatus::kOk: {
      DeviceRecord known;
      if (devices.Get(existing, known) != StoreStatus::kOk) return FailStore();
      Reply().SetUInt32("State", known.state);
      Reply().SetUInt32("ID", known.object.id);
      return;
    }
    case StoreStatus::kNotFound:
      break;
    default:
      return FailStore();
  }
  // The site permission check runs only on the insert path, after the lookup has ruled out a known
  // device.
  if (!MayChange(device.object.siteId)) return;
  device.object.adminCreate = device.object.adminLastMod = m_session.user;
  device.object.timeCreate = device.object.timeLastMod = NowSeconds();
  // The reply reads the id from device.object after Insert.
  if (devices.Insert(device) != StoreStatus::kOk) return FailStore();
  Announce(kActionCreated, device.object);
  Reply().SetUInt32("State", device.state);
  Reply().SetUInt32("ID", device.object.id);
}

void CommandProcessor::Call::EnumDevices() {
  uint32_t showUnmanaged = 0;
  OptU32("ShowUnmanaged", showUnmanaged);
  std::vector<DeviceRecord> devices;
  if (!m_store.Catalogue().devices.List(showUnmanaged != 0, devices)) return FailStore();
  std::vector<uint32_t> ids;
  CPropertySetPtr cache = CPropertySet::Create();
  for (const DeviceRecord &d : devices) {
    ids.push_back(d.object.id);
    CPropertySetPtr entry = CPropertySet::Create();
    PutObject(*entry, d.object, true);
    PutDeviceFields(*entry, d);
    cache->SetPropertySet(CacheEntryName(d.object.id).c_str(), entry);
  }
  PutIdList(Reply(), ids);
  Reply().SetPropertySet("Data", cache);
}

// Unlike AddDevice, an existing hardware id and configuration pair is an error that names the
// object holding it. The data comes from the request. Unlock defaults to 1, and only Unlock 0
// keeps the new device locked to this session.
void CommandProcessor::Call::CreateDevice() {
  DeviceRecord device;
  uint32_t unlock = 1, wanted = kNoId, existing = 0;
  if (!NameText("HWID", true, device.hwid)) return;
  if (device.hwid.empty()) return Fail(kErrInvalidRequest, kEmptyHwid);
  OptU32("Config", device.config);
  OptU32("Unlock", unlock);
  OptU32("NewObjID", wanted);
  OptU32("SiteID", device.object.siteId);
  OptU32("Flags", device.object.flags);
  if (!NameText("Name", false, device.object.name) ||
      !ObjectData(m_request, true, device.object.data))
    return;
  // Id 0 is passed to Insert when NewObjID was absent.
  device.object.id = wanted == kNoId ? 0 : wanted;
  DeviceStore &devices = m_store.Catalogue().devices;
  switch (devices.Find(device.hwid, device.config, existing)) {
    case StoreStatus::kOk:
      Fail(kErrExists, "Device \"" + device.hwid + "\" with configuration " +
                           std::to_string(device.config) + " already exists as object " +
                           std::to_string(existing) + ".");
      return;
    case StoreStatus::kNotFound:
      break;
    default:
      return FailStore();
  }
  if (!MayChange(device.object.siteId)) return;
  device.object.adminCreate = device.object.adminLastMod = m_session.user;
  device.object.timeCreate = device.object.timeLastMod = NowSeconds();
  switch (devices.Insert(device)) {
    case StoreStatus::kOk:
      break;
    // kExists here means the requested NewObjID is already in use in the device table.
    case StoreStatus::kExists:
      return Fail(kErrExists, "Object " + std::to_string(device.object.id) + " of table " +
                                  std::to_string(kTableDevices) + " already exists.");
    default:
      return FailStore();
  }
  // The lock is taken after the insert. If it fails, the call fails while the device stays stored
  // and no creation is announced.
  if (unlock == 0 && !TakeLock(kTableDevices, device.object.id)) return;
  Announce(kActionCreated, device.object);
  Reply().SetWString("AdminCreate", Wide(device.object.adminCreate));
  Reply().SetUInt32("TimeCreate", device.object.timeCreate);
  Reply().SetWString("AdminLastMod", Wide(device.object.adminLastMod));
  Reply().SetUInt32("TimeLastMod", device.object.timeLastMod);
  Reply().SetUInt32("NewObjID", device.object.id);
}

// Loads the stored device, then overwrites it with the request's fields. Optional fields that are
// absent keep their stored values, but HWID must be sent again and must not be empty.
void CommandProcessor::Call::UpdateDevice() {
  uint32_t id = 0, unlock = 1, other = 0;
  if (!U32("ID", id)) return;
  DeviceStore &devices = m_store.Catalogue().devices;
  DeviceRecord device;
  switch (devices.Get(id, device)) {
    case StoreStatus::kOk:
      break;
    case StoreStatus::kNotFound:
      return Fail(kErrNotFound, "No device " + std::to_string(id) + ".");
    default:
      return FailStore();
  }
  // Permission is checked here against the stored site. It is checked again below against the site
  // the request may move the device to.
  if (!MayChange(device.object.siteId) || !CheckNotLockedByOther(kTableDevices, id)) return;
  if (!NameText("HWID", true, device.hwid)) return;
  if (device.hwid.empty()) return Fail(kErrInvalidRequest, kEmptyHwid);
  OptU32("Config", device.config);
  OptU32("SiteID", device.object.siteId);
  OptU32("Flags", device.object.flags);
  if (!NameText("Name", false, device.object.name) ||
      !ObjectData(m_request, false, device.object.data))
    return;
  OptU32("Unlock", unlock);
  // The new pair must not belong to a different device. Finding the device itself, say id 12 when
  // other is also 12, is allowed.
  const StoreStatus taken = devices.Find(device.hwid, device.config, other);
  // Only kFailed is treated as a store failure. Any status other than kOk falls through as "pair
  // not taken".
  if (taken == StoreStatus::kFailed) return FailStore();
  if (taken == StoreStatus::kOk && other != id)
    return Fail(kErrExists, "Device \"" + device.hwid + "\" with configuration " +
                                std::to_string(device.config) + " is object " +
                                std::to_string(other) + ".");
  if (!MayChange(device.object.siteId)) return;
  device.object.adminLastMod = m_session.user;
  device.object.timeLastMod = NowSeconds();
  if (devices.Update(device) != StoreStatus::kOk) return FailStore();
  // With the default Unlock 1, the caller's own lock is released after the update. A lock held by
  // another session is left in place.
  if (unlock != 0 && !ReleaseOwnLock(kTableDevices, id)) return;
  Announce(kActionUpdated, device.object);
  Reply().SetWString("AdminLastMod", Wide(device.object.adminLastMod));
  Reply().SetUInt32("TimeLastMod", device.object.timeLastMod);
}

// The HWID is read with Text, not NameText, and an empty one is not rejected; Config defaults to
// 0.
void CommandProcessor::Call::FindDevice() {
  std::string hwid;
  uint32_t config = 0, id = 0;
  if (!Text("HWID", hwid)) return;
  OptU32("Config", config);
  switch (m_store.Catalogue().devices.Find(hwid, config, id)) {
    case StoreStatus::kOk:
      Reply().SetUInt32("ID", id);
      return;
    case StoreStatus::kNotFound:
      return Fail(kErrNotFound,
                  "No device \"" + hwid + "\" with configuration " + std::to_string(config) + ".");
    default:
      return FailStore();
  }
}

}  // namespace qzsettd
