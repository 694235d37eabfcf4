// Devices (table 21): stored objects that also carry the hardware id and
// configuration that identify the device, its type and its state. The
// extra values are columns of the objects table, so the ordinary object
// commands read, update and delete devices too.
//
// Not thread-safe: one thread at a time uses a connection (SettStore.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/RootXml.h"
#include "store/SettStore.h"

namespace qzsettd {

// A device the farm knows of but does not manage; every other state counts
// as managed.
constexpr uint32_t kDeviceStateUnmanaged = 0;
// The data of a device added by hardware id alone: an empty set, so that it
// reads (and imports) like any object's.
inline const std::string kNoSettingsXml = std::string("<") + PropertySets::kRootXml + "/>";

struct DeviceRecord {
  ObjectRecord object;  // table 21; object.parentId is the device's "ParentID"
  std::string hwid;
  uint32_t config = 0;
  uint32_t type = 0;
  uint32_t state = kDeviceStateUnmanaged;
};

class DeviceStore {
 public:
  explicit DeviceStore(SqliteDb &db) : m_db(db) {}
  DeviceStore(const DeviceStore &) = delete;
  DeviceStore &operator=(const DeviceStore &) = delete;

  bool Install();
  // The device with this hardware id and configuration (lowest id).
  StoreStatus Find(const std::string &hwid, uint32_t config, uint32_t &id);
  StoreStatus Get(uint32_t id, DeviceRecord &out);
  // object.id 0 takes a new id (IdSequence.h).
  StoreStatus Insert(DeviceRecord &record);
  StoreStatus Update(const DeviceRecord &record);
  bool List(bool withUnmanaged, std::vector<DeviceRecord> &out);

 private:
  bool FillEmptyData();

  SqliteDb &m_db;
};

}  // namespace qzsettd
