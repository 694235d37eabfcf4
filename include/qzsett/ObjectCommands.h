// Group "objects and tables" of the command catalogue (rules:
// qzsett/Catalogue.h): stored objects by table and id, their other create,
// update and find forms, table counters, audit, batches, export and import,
// and the paged logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzsett/Batch.h"
#include "qzsett/Export.h"
#include "qzsett/Options.h"
#include "qzsett/PropertySet.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API ObjectCommands {
 public:
  explicit ObjectCommands(Session &session) : m_session(session) {}

  // 9, options lock and withAudit. Without lock an object of the table last
  // enumerated comes from the session's cache, once.
  Status GetObj(uint32_t table, uint32_t id, const GetOptions &options, SettObject *obj);
  // 3, options id and keepLocked: the object's SiteID, Name, Data and Flags.
  // *id: the new object's id (the id asked for when the reply names none);
  // *audit: the object's audit after the create (the last change is the
  // creation).
  Status CreateObj(uint32_t table, const SettObject &obj, const CreateOptions &options,
                   uint32_t *id, Audit *audit);
  // 3, also reading the new object's "Priority".
  Status CreateObjWithPriority(uint32_t table, const SettObject &obj, const CreateOptions &options,
                               uint32_t *id, Audit *audit, uint32_t *priority);
  // 5, options keepLocked and previousSite: the object with its audit.
  // *audit: obj's audit with the service's record of this change over it.
  Status UpdateObj(uint32_t table, uint32_t id, const SettObject &obj, const UpdateOptions &options,
                   Audit *audit);
  Status DeleteObj(uint32_t table, uint32_t id);  // 7
  Status LockObj(uint32_t table, uint32_t id);    // 35
  Status UnlockObj(uint32_t table, uint32_t id);  // 19
  // 13: *locked is true when someone else holds the lock (the service's
  // answer 6 counts as a success here).
  Status IsObjLocked(uint32_t table, uint32_t id, bool *locked);
  Status GetLockOwner(uint32_t table, uint32_t id, std::string *owner);  // 11
  Status EnumObjs(uint32_t table, uint32_t siteId, IdList *ids);         // 15
  // 17: ids and counters, and the contents for the cache when includeData.
  Status EnumObjsWithCounters(uint32_t table, uint32_t siteId, bool includeData, IdList *ids,
                              std::vector<uint32_t> *counters);
  Status GetTableData(uint32_t table, uint32_t siteId, PropertySet *data);      // 58
  Status GetGenValue(uint32_t table, const std::string &key, uint32_t *value);  // 24
  Status CommitUpdate(const Batch &batch);  // 56; an empty batch sends nothing
  // 62 and 60: paths on the service's side; waits up to 10 minutes.
  Status Export(const std::string &path);
  Status Import(const std::string &path);

  // Client devices (table 21), by hardware id and configuration. The create
  // reads option id only; outputs as for CreateObj and UpdateObj.
  Status CreateDevice(const std::string &hwid, uint32_t config, const SettObject &obj,
                      const CreateOptions &options, uint32_t *id, Audit *audit);  // 3
  Status UpdateDevice(uint32_t id, const std::string &hwid, uint32_t config, const SettObject &obj,
                      Audit *audit);                                          // 5
  Status FindDevice(const std::string &hwid, uint32_t config, uint32_t *id);  // 21

  Status FindObj(uint32_t table, const std::string &name, uint32_t *id);  // 21
  // 26, option lock: the object's "ID", "Data" and "Flags".
  Status GetObjByName(uint32_t table, uint32_t siteId, const std::string &name,
                      const GetOptions &options, uint32_t *id, std::string *data, uint32_t *flags);
  Status SetObjFlags(uint32_t id, uint32_t flags);            // 32
  Status ObjCmd40(uint32_t id);                               // 40
  Status TableCmd50(uint32_t table);                          // 50
  Status TableCmd52(uint32_t table);                          // 52
  Status GetTableCounter(uint32_t table, uint32_t *counter);  // 54
  Status GetObjAudit(uint32_t id, Audit *audit);              // 138
  Status TableCmd140(uint32_t table);                         // 140
  Status ChangePriority(uint32_t table, uint32_t id, const PriorityChange &change,
                        uint32_t *ret);  // 667

  // 113 and 144, one page each: up to `wanted` entries after afterId.
  // page->Entries is replaced by the page's entries; page->LastID is the
  // last entry's id (afterId when no entry has one): ask after it for the
  // next page. A NoOfEntries of 0 means no more for now.
  Status GetChangeLog(uint32_t afterId, uint32_t wanted, ChangeLogPage *page);
  Status GetMessageLog(uint32_t afterId, uint32_t wanted, MessageLogPage *page);
  Status GetChangeLogEntry(uint32_t id, ChangeLogEntry *entry);  // 115
  // 117: the logged-on administrators of a site.
  Status GetAdminSessions(uint32_t siteId, std::vector<AdminSessionEntry> *sessions);

 private:
  Session &m_session;
};

}  // namespace qzsett
