/*
 * Object and table commands of the catalogue. Each method builds a Request, runs it with the
 * default time-out, and on success copies the reply values it finds into its outputs. Helpers in
 * the anonymous namespace carry the shared paths: the create path (an optional preset id, then
 * audit and new id read back), paged log reads that append entries and advance a caller-held
 * lastId, and commands whose request holds only a table. Device operations pin the table to 21.
 * Updates drop the touched object from the session's object cache, and enumerations replace that
 * cache.
 */
#include "client/catalogue/ObjectTableCommands.h"

#include "client/catalogue/CommandExchange.h"
#include "model/Exchange.h"

namespace qz::client::catalogue {

namespace {

// When id equals this all-ones value, no "NewObjID" goes into the create request.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// What a create reads back: the creation audit (also the last change) and the new id.
void ReadCreateReply(CPropertySetPtr &reply, uint32_t &id, CSettObj &obj) {
  obj.ExchangeAuditCreate(reply, model::ModeRead);
  obj.CreatedIsLastModified();
  // id changes only when the reply carries "NewObjID"; otherwise it keeps what was sent, or kNoId.
  ReadU32(reply, "NewObjID", id);
}

bool CreateWith(SettingsSession &session, Request &request, uint32_t &id, CSettObj &obj,
                CPropertySetPtr &reply) {
  // The preset id is added after the caller's fields. For example, id 42 sends "NewObjID" 42 and
  // stays 42 when the reply has none, while kNoId sends nothing; on failure neither id nor obj is
  // touched.
  if (id != kNoId) request.U32("NewObjID", id);
  if (!Run(session, request, REMOTESETT_CMD_CREATEOBJ, reply)) return false;
  ReadCreateReply(reply, id, obj);
  return true;
}

// Nested sets of list, in name order, each read into a new entry appended to
// entries. lastId follows the entries that carry an "ID".
template <class Entry>
void ReadEntries(const CPropertySetPtr &list, std::vector<Entry> &entries, uint32_t *lastId) {
  PropertySets::CPropertySetEnum names(list);
  while (names.Next()) {
    CPropertySetPtr item;
    // Members of the list that are not sets are skipped and add no entry.
    if (!names.GetPropertySet(item)) continue;
    Entry entry;
    const bool hasId = entry.Read(item);
    entries.push_back(std::move(entry));
    // Entries without "ID" are still appended but do not move lastId. For example, ids 10, none,
    // 12 leave lastId at 12; ids 10, 12, none leave it at 12 as well.
    if (lastId && hasId) *lastId = entries.back().ID;
  }
}

// One page of a log: the request names lastId and how many entries are wanted. Entries are
// appended to the caller's vector, which is never cleared here, and lastId moves to the last id
// read, so the same variable can be passed to the next call.
template <class Entry>
bool GetPage(SettingsSession &session, uint16_t command, uint32_t &lastId, uint32_t wanted,
             uint32_t &count, std::vector<Entry> &entries) {
  Request request;
  request.U32("LastID", lastId).U32("NoOfEntries", wanted);
  CPropertySetPtr reply;
  if (!Run(session, request, command, reply)) return false;
  // count is the reply's own "NoOfEntries", read independently of how many entries get appended.
  ReadU32(reply, "NoOfEntries", count);
  CPropertySetPtr list;
  // A good reply without "Entries" still succeeds and leaves entries and lastId unchanged.
  if (reply->GetPropertySet("Entries", list)) ReadEntries(list, entries, &lastId);
  return true;
}

// For commands whose request is just "Table"; the reply is not read, and the result is only the
// exchange's success.
bool TableOnly(SettingsSession &session, uint16_t command, uint32_t table) {
  Request request;
  request.U32("Table", table);
  CPropertySetPtr reply;
  return Run(session, request, command, reply);
}

}  // namespace

bool ObjectTableCommands::CreateObjWithPriority(uint32_t table, uint32_t unlock, uint32_t &id,
                                                CSettObj &obj, uint32_t &priority) {
  Request request;
  request.U32("Table", table).U32("Unlock", unlock);
  // All of obj's fields are written before CreateWith adds "NewObjID".
  obj.ExchangeObject(request.Get(), model::ModeWriteAll, false);
  CPropertySetPtr reply;
  if (!CreateWith(m_session, request, id, obj, reply)) return false;
  // priority changes only after a good reply that holds "Priority".
  ReadU32(reply, "Priority", priority);
  return true;
}

bool ObjectTableCommands::CreateDevice(const std::u16string &hwid, uint32_t config, uint32_t &id,
                                       CSettObj &obj) {
  Request request;
  // Unlike CreateObjWithPriority, only obj's Name, SiteID and Data are sent, beside HWID and
  // Config, and there is no "Unlock".
  request.U32("Table", kTableDevices)
      .Text("HWID", hwid)
      .U32("Config", config)
      .Text("Name", obj.Name)
      .U32("SiteID", obj.SiteID)
      .Text("Data", obj.Data);
  CPropertySetPtr reply;
  return CreateWith(m_session, request, id, obj, reply);
}

bool ObjectTableCommands::UpdateDevice(uint32_t id, const std::u16string &hwid, uint32_t config,
                                       CSettObj &obj) {
  Request request;
  request.U32("ID", id).U32("Table", kTableDevices).Text("HWID", hwid).U32("Config", config);
  obj.ExchangeObject(request.Get(), model::ModeWriteAll, true);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_UPDATEOBJ, reply)) return false;
  // Only the modify audit is read back; obj's other fields stay as sent.
  obj.ExchangeAuditModify(reply, model::ModeRead);
  // As for any update: a device enumeration's cached copy is stale now.
  m_session.DropCachedObject(kTableDevices, id);
  return true;
}

bool ObjectTableCommands::EnumObjsWithCounters(uint32_t table, uint32_t siteId,
                                               uint32_t includeData, IdList &ids,
                                               std::vector<uint32_t> &counters) {
  Request request;
  request.U32("Table", table).U32("SiteID", siteId).U32("IncludeData", includeData);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS, reply)) return false;
  // Both outputs are cleared only after a good reply, then refilled from the reply's "ID" and
  // "Counter" lists.
  ids.clear();
  counters.clear();
  model::ExchangeItemList(reply, model::ModeRead, "ID", ids);
  model::ExchangeItemList(reply, model::ModeRead, "Counter", counters);
  // The reply's "Data", when present, becomes the object cache for table.
  m_session.StoreEnumeration(reply, table);
  return true;
}

bool ObjectTableCommands::FindObj(uint32_t table, const std::u16string &name, uint32_t &id) {
  Request request;
  request.U32("Table", table).Text("Name", name);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_FINDOBJ, reply)) return false;
  // A good reply without "ID" leaves id as it was, so true alone does not prove that id was set.
  ReadU32(reply, "ID", id);
  return true;
}

// The same command as FindObj, but in table 21 and keyed by HWID and Config instead of by name.
bool ObjectTableCommands::FindDevice(const std::u16string &hwid, uint32_t config, uint32_t &id) {
  Request request;
  request.U32("Table", kTableDevices).Text("HWID", hwid).U32("Config", config);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_FINDOBJ, reply)) return false;
  ReadU32(reply, "ID", id);
  return true;
}

bool ObjectTableCommands::GetObjByName(const std::u16string &name, uint32_t siteId, uint32_t table,
                                       uint32_t lock, uint32_t &id, std::u16string &data,
                                       uint32_t &flags) {
  Request request;
  request.Text("Name", name).U32("SiteID", siteId).U32("Table", table).U32("Lock", lock);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETOBJBYNAME, reply)) return false;
  // Each of id, data and flags is set only when the reply holds it.
  ReadU32(reply, "ID", id);
  ReadText(reply, "Data", data);
  ReadU32(reply, "Flags", flags);
  return true;
}

bool ObjectTableCommands::SetObjFlags(uint32_t id, uint32_t flags) {
  Request request;
  request.U32("ID", id).U32("Flags", flags);
  CPropertySetPtr reply;
  return Run(m_session, request, REMOTESETT_CMD_SETOBJFLAGS, reply);
}

bool ObjectTableCommands::ObjCmd40(uint32_t id) {
  Request request;
  request.U32("ID", id);
  CPropertySetPtr reply;
  return Run(m_session, request, REMOTESETT_CMD_OBJCMD40, reply);
}

bool ObjectTableCommands::TableCmd50(uint32_t table) {
  return TableOnly(m_session, REMOTESETT_CMD_TABLECMD50, table);
}

bool ObjectTableCommands::TableCmd52(uint32_t table) {
  return TableOnly(m_session, REMOTESETT_CMD_TABLECMD52, table);
}

bool ObjectTableCommands::GetTableCounter(uint32_t table, uint32_t &counter) {
  Request request;
  request.U32("Table", table);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETTABLECOUNTER, reply)) return false;
  ReadU32(reply, "Counter", counter);
  return true;
}

bool ObjectTableCommands::GetObjAudit(uint32_t id, CSettAudit &audit) {
  Request request;
  request.U32("ID", id);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETOBJAUDIT, reply)) return false;
  // The caller's audit is seeded into a temporary CSettObj so that both audit exchanges can fill
  // it; the result is copied back only after a good reply.
  CSettObj holder;
  holder.audit = audit;
  holder.ExchangeAuditCreate(reply, model::ModeRead);
  holder.ExchangeAuditModify(reply, model::ModeRead);
  audit = holder.audit;
  return true;
}

bool ObjectTableCommands::TableCmd140(uint32_t table) {
  return TableOnly(m_session, REMOTESETT_CMD_TABLECMD140, table);
}

bool ObjectTableCommands::ChangePriority(uint32_t table, uint32_t siteId, uint32_t id,
                                         uint32_t incPriority, uint32_t affectedId, uint32_t &ret) {
  Request request;
  // These request keys are spelled "IncPriorty" and "AffctdID"; any change to them changes what is
  // sent.
  request.U32("Table", table)
      .U32("SiteID", siteId)
      .U32("ID", id)
      .U32("IncPriorty", incPriority)
      .U32("AffctdID", affectedId);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_CHANGEPRIORITY, reply)) return false;
  ReadU32(reply, "Ret", ret);
  return true;
}

bool ObjectTableCommands::GetChangeLog(uint32_t &lastId, uint32_t wanted, uint32_t &count,
                                       ChangeLog &entries) {
  return GetPage(m_session, REMOTESETT_CMD_GETCHANGELOG, lastId, wanted, count, entries);
}

bool ObjectTableCommands::GetMessageLog(uint32_t &lastId, uint32_t wanted, uint32_t &count,
                                        MessageLog &entries) {
  return GetPage(m_session, REMOTESETT_CMD_GETMESSAGELOG, lastId, wanted, count, entries);
}

bool ObjectTableCommands::GetChangeLogEntry(uint32_t id, ChangeLogEntry &entry) {
  Request request;
  request.U32("ID", id);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETCHANGELOGENTRY, reply)) return false;
  CPropertySetPtr data;
  // The entry comes from the reply's nested "Data" set; Read's result is ignored, so true means
  // only that the exchange succeeded.
  if (reply->GetPropertySet("Data", data)) entry.Read(data);
  return true;
}

bool ObjectTableCommands::GetAdminSessions(uint32_t siteId, AdminSessions &sessions) {
  Request request;
  request.U32("SiteID", siteId);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETADMINSESSIONS, reply)) return false;
  CPropertySetPtr list;
  // Sessions are appended to the caller's vector, not replacing it; no last id is tracked here.
  if (reply->GetPropertySet("AdminEntries", list)) ReadEntries(list, sessions, nullptr);
  return true;
}

}  // namespace qz::client::catalogue
