// Catalogue group "objects and tables": the forms of create, update and find
// beyond the session's own object commands (3, 5, 7, 9, 11, 13, 15, 19, 24,
// 35, 56, 58, 60, 62 are SettingsSession operations), table counters, audit,
// priority, and the paged change log and message log.
#pragma once

#include <cstdint>
#include <string>

#include "client/SettObj.h"
#include "client/SettingsSession.h"
#include "client/catalogue/LogEntries.h"

namespace qz::client::catalogue {

class ObjectTableCommands {
 public:
  explicit ObjectTableCommands(SettingsSession &session) : m_session(session) {}

  // 3, priority form: CreateObj that also reads "Priority".
  bool CreateObjWithPriority(uint32_t table, uint32_t unlock, uint32_t &id, CSettObj &obj,
                             uint32_t &priority);
  // 3, device form (table 21): Name, SiteID and Data come from obj.
  bool CreateDevice(const std::u16string &hwid, uint32_t config, uint32_t &id, CSettObj &obj);
  // 5, device form (table 21): the object with audit.
  bool UpdateDevice(uint32_t id, const std::u16string &hwid, uint32_t config, CSettObj &obj);
  // 17: ids and counters; the reply's "Data" feeds the object cache.
  bool EnumObjsWithCounters(uint32_t table, uint32_t siteId, uint32_t includeData, IdList &ids,
                            std::vector<uint32_t> &counters);
  // 21, by name and in its device form.
  bool FindObj(uint32_t table, const std::u16string &name, uint32_t &id);
  bool FindDevice(const std::u16string &hwid, uint32_t config, uint32_t &id);
  // 26
  bool GetObjByName(const std::u16string &name, uint32_t siteId, uint32_t table, uint32_t lock,
                    uint32_t &id, std::u16string &data, uint32_t &flags);
  bool SetObjFlags(uint32_t id, uint32_t flags);                // 32
  bool ObjCmd40(uint32_t id);                                   // 40
  bool TableCmd50(uint32_t table);                              // 50
  bool TableCmd52(uint32_t table);                              // 52
  bool GetTableCounter(uint32_t table, uint32_t &counter);      // 54
  bool GetObjAudit(uint32_t id, CSettAudit &audit);             // 138
  bool TableCmd140(uint32_t table);                             // 140
  // 667 ("IncPriorty" and "AffctdID" are the wire's spelling)
  bool ChangePriority(uint32_t table, uint32_t siteId, uint32_t id, uint32_t incPriority,
                      uint32_t affectedId, uint32_t &ret);

  // 113 and 144, paged: asks for `wanted` entries after lastId, appends the
  // page to entries, moves lastId to the last entry's "ID" (in entry-name
  // order) and count to the reply's "NoOfEntries". Call again with the
  // returned lastId for the next page.
  bool GetChangeLog(uint32_t &lastId, uint32_t wanted, uint32_t &count, ChangeLog &entries);
  bool GetMessageLog(uint32_t &lastId, uint32_t wanted, uint32_t &count, MessageLog &entries);
  // 115: one change-log entry.
  bool GetChangeLogEntry(uint32_t id, ChangeLogEntry &entry);
  // 117: every entry of "AdminEntries" appended, in name order.
  bool GetAdminSessions(uint32_t siteId, AdminSessions &sessions);

 private:
  SettingsSession &m_session;
};

}  // namespace qz::client::catalogue
