// Objects kept per site (table 43): one record per id and site, so the same
// id can hold a different object in each site, with locks of their own
// that behave as the object locks do (held by a session, gone with it).
//
// Not thread-safe: one thread at a time uses a connection (SettStore.h).
#pragma once

#include <cstdint>
#include <optional>

#include "store/SettStore.h"

namespace qzsettd {

class SiteObjectStore {
 public:
  explicit SiteObjectStore(SqliteDb &db) : m_db(db) {}
  SiteObjectStore(const SiteObjectStore &) = delete;
  SiteObjectStore &operator=(const SiteObjectStore &) = delete;

  bool Install();

  // Records carry table 43; their siteId is part of the key.
  StoreStatus Get(uint32_t id, uint32_t siteId, ObjectRecord &out);
  // record.id 0 takes a new id (IdSequence.h); a wanted id may be in use
  // in other sites.
  StoreStatus Insert(ObjectRecord &record);
  StoreStatus Update(const ObjectRecord &record);

  StoreStatus GetLock(uint32_t id, uint32_t siteId, LockRecord &out);
  bool SetLock(uint32_t id, uint32_t siteId, const LockRecord &lock);
  bool ClearLock(uint32_t id, uint32_t siteId);
  bool ClearSessionLocks(uint32_t sessId);
  bool FindForeignLock(uint32_t sessId, std::optional<LockRecord> &out);

 private:
  SqliteDb &m_db;
};

}  // namespace qzsettd
