// Group "objects and tables" of the command catalogue: stored objects by
// table and id, their other create, update and find forms, table counters,
// audit, batches, export and import, and the paged logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzsett/Batch.h"
#include "qzsett/Export.h"
#include "qzsett/PropertySet.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API ObjectCommands {
 public:
  explicit ObjectCommands(Session &session) : m_session(session) {}

  // 9: with lock 0 an object of the table last enumerated comes from the
  // session's cache, once. extraInfo != 0 reads the audit too.
  Status GetObj(uint32_t table, uint32_t id, uint32_t lock, uint32_t extraInfo, SettObject &obj);
  // 3: id in: the wanted id or kNoId; out: the new id.
  Status CreateObj(uint32_t table, uint32_t unlock, uint32_t &id, SettObject &obj);
  // 3, also reading the new object's "Priority".
  Status CreateObjWithPriority(uint32_t table, uint32_t unlock, uint32_t &id, SettObject &obj,
                               uint32_t &priority);
  // 5: sendUnlock 0 keeps the lock; previousSite 0 for none.
  Status UpdateObj(uint32_t table, uint32_t id, SettObject &obj, uint32_t sendUnlock,
                   uint32_t previousSite);
  Status DeleteObj(uint32_t table, uint32_t id);  // 7
  Status LockObj(uint32_t table, uint32_t id);    // 35
  Status UnlockObj(uint32_t table, uint32_t id);  // 19
  // 13: locked is always written: true when someone else holds the lock.
  Status IsObjLocked(uint32_t table, uint32_t id, bool &locked);
  Status GetLockOwner(uint32_t table, uint32_t id, std::string &owner);  // 11
  Status EnumObjs(uint32_t table, uint32_t siteId, IdList &ids);         // 15
  // 17: ids and counters, and the contents for the cache when includeData.
  Status EnumObjsWithCounters(uint32_t table, uint32_t siteId, uint32_t includeData, IdList &ids,
                              std::vector<uint32_t> &counters);
  Status GetTableData(uint32_t table, uint32_t siteId, PropertySet &data);  // 58
  // 24: value is always written: the fallback when the call fails.
  Status GetGenValue(uint32_t table, const std::string &key, uint32_t fallback, uint32_t &value);
  Status CommitUpdate(const Batch &batch);  // 56; an empty batch sends nothing
  // 62 and 60: paths on the service's side; waits up to 10 minutes.
  Status Export(const std::string &path);
  Status Import(const std::string &path);

  // Client devices (table 21), by hardware id and configuration.
  Status CreateDevice(const std::string &hwid, uint32_t config, uint32_t &id, SettObject &obj);  // 3
  Status UpdateDevice(uint32_t id, const std::string &hwid, uint32_t config, SettObject &obj);   // 5
  Status FindDevice(const std::string &hwid, uint32_t config, uint32_t &id);                     // 21

  Status FindObj(uint32_t table, const std::string &name, uint32_t &id);  // 21
  Status GetObjByName(const std::string &name, uint32_t siteId, uint32_t table, uint32_t lock,
                      uint32_t &id, std::string &data, uint32_t &flags);  // 26
  Status SetObjFlags(uint32_t id, uint32_t flags);                        // 32
  Status ObjCmd40(uint32_t id);                                           // 40
  Status TableCmd50(uint32_t table);                                      // 50
  Status TableCmd52(uint32_t table);                                      // 52
  Status GetTableCounter(uint32_t table, uint32_t &counter);              // 54
  Status GetObjAudit(uint32_t id, Audit &audit);                          // 138
  Status TableCmd140(uint32_t table);                                     // 140
  Status ChangePriority(uint32_t table, uint32_t siteId, uint32_t id, uint32_t incPriority,
                        uint32_t affectedId, uint32_t &ret);              // 667

  // 113 and 144, one page each: asks for up to `wanted` entries after
  // lastId, appends them to entries, moves lastId to the last entry's id
  // and sets count to the number the service sent. Call again with the
  // returned lastId for the next page; a count of 0 means no more for now.
  Status GetChangeLog(uint32_t &lastId, uint32_t wanted, uint32_t &count,
                      std::vector<ChangeLogEntry> &entries);
  Status GetMessageLog(uint32_t &lastId, uint32_t wanted, uint32_t &count,
                       std::vector<MessageEntry> &entries);
  Status GetChangeLogEntry(uint32_t id, ChangeLogEntry &entry);  // 115
  // 117: the logged-on administrators of a site, appended.
  Status GetAdminSessions(uint32_t siteId, std::vector<AdminSessionEntry> &sessions);

 private:
  Session &m_session;
};

}  // namespace qzsett
