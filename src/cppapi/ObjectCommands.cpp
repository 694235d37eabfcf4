/*
 * Implements the object-table operations: reads, creates, updates, locks, enumerations, log pages
 * and device records, each inside detail::Call. Most calls delegate to a SettingsSession method,
 * working on a CSettObj converted from the caller's SettObject. The rest build a Request by hand,
 * run one exchange, and read the reply values that are present. Creates share the Created helper,
 * which carries the converted object and the requested id, then hands back the service's id and
 * audit after the reply. Outputs are written only after a successful exchange, so a failed call
 * leaves them as they were.
 */
#include "qzsett/ObjectCommands.h"

#include "cppapi/CommandExchange.h"
#include "cppapi/RecordConv.h"
#include "model/Exchange.h"

namespace qzsett {

using detail::Call;
using detail::ObjectOut;
using detail::Put;
using detail::ReadText;
using detail::ReadU32;
using detail::Request;
using detail::Run;
using detail::Wide;

namespace {

// keepLocked false sends Unlock 1; keepLocked true sends 0.
uint32_t Unlock(const CreateOptions &options) { return options.keepLocked ? 0 : 1; }

// The object as sent: the service's id and audit come back into it.
struct Created {
  // When id is kNoId, CreateWith sends no NewObjID.
  explicit Created(const SettObject &obj, const CreateOptions &options)
      : obj(detail::ToSession(obj)), id(options.id) {}
  // Both values are taken from the session-side object and id as they stand after the reply, not
  // from the caller's input.
  void Hand(uint32_t *idOut, Audit *auditOut) const {
    Put(idOut, id);
    Put(auditOut, detail::AuditOf(obj));
  }
  qz::client::CSettObj obj;
  uint32_t id;
};

// What a create reads back: the creation audit (also the last change) and the new id.
void ReadCreateReply(CPropertySetPtr &reply, Created &created) {
  // Order matters: the creation audit must be read before it is copied as the last change, or the
  // copy would carry the values from before the reply.
  created.obj.ExchangeAuditCreate(reply, qz::model::ModeRead);
  created.obj.CreatedIsLastModified();
  // NewObjID replaces the requested id only when the reply carries it.
  ReadU32(reply, "NewObjID", &created.id);
}

bool CreateWith(SettingsSession &session, Request &request, Created &created,
                CPropertySetPtr &reply) {
  // NewObjID goes into the request only for a chosen id; with kNoId the service picks one.
  if (created.id != kNoId) request.U32("NewObjID", created.id);
  if (!Run(session, request, qz::REMOTESETT_CMD_CREATEOBJ, reply)) return false;
  ReadCreateReply(reply, created);
  return true;
}

// For commands whose request is the table number alone; the reply is dropped.
bool TableOnly(SettingsSession &session, uint16_t command, uint32_t table) {
  Request request;
  request.U32("Table", table);
  CPropertySetPtr reply;
  return Run(session, request, command, reply);
}

// One page: the nested sets of "Entries" in name order, each an entry;
// LastID follows the entries that carry an "ID".
template <class Entry>
bool GetPage(SettingsSession &session, uint16_t command, uint32_t afterId, uint32_t wanted,
             LogPage<Entry> *page) {
  // LastID is the id after which the page starts, and NoOfEntries is how many entries are asked
  // for.
  Request request;
  request.U32("LastID", afterId).U32("NoOfEntries", wanted);
  CPropertySetPtr reply;
  if (!Run(session, request, command, reply)) return false;
  if (!page) return true;
  // The reply's NoOfEntries replaces the caller's count only when present.
  ReadU32(reply, "NoOfEntries", &page->NoOfEntries);
  page->Entries.clear();
  // LastID starts at afterId, so a page with no id-bearing entries keeps the cursor in place. For
  // example, afterId 40 followed by entries read as 41 and 42 ends at 42.
  page->LastID = afterId;
  CPropertySetPtr list;
  // A reply without an Entries set still succeeds, with an empty list.
  if (!reply->GetPropertySet("Entries", list)) return true;
  PropertySets::CPropertySetEnum names(list);
  while (names.Next()) {
    CPropertySetPtr item;
    // Members of Entries that are not sets are skipped.
    if (!names.GetPropertySet(item)) continue;
    Entry entry;
    if (detail::ReadEntry(item, entry)) page->LastID = entry.ID;
    // An entry is kept even when ReadEntry reports false; it just does not move LastID.
    page->Entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

Status ObjectCommands::GetObj(uint32_t table, uint32_t id, const GetOptions &options,
                              SettObject *obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut<SettObject> o(obj);
    // options.lock and options.withAudit go straight to the session. The output is committed only
    // after success.
    if (!s.GetObj(table, id, options.lock, options.withAudit, o.o())) return false;
    o.Commit();
    return true;
  });
}

Status ObjectCommands::CreateObj(uint32_t table, const SettObject &obj,
                                 const CreateOptions &options, uint32_t *id, Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    Created created(obj, options);
    // The session call fills created.id and created.obj, which Hand then copies out.
    if (!s.CreateObj(table, Unlock(options), created.id, created.obj)) return false;
    created.Hand(id, audit);
    return true;
  });
}

Status ObjectCommands::CreateObjWithPriority(uint32_t table, const SettObject &obj,
                                             const CreateOptions &options, uint32_t *id,
                                             Audit *audit, uint32_t *priority) {
  return Call(m_session, [&](SettingsSession &s) {
    Created created(obj, options);
    Request request;
    request.U32("Table", table).U32("Unlock", Unlock(options));
    // The object's own fields go into the same request as Table and Unlock.
    created.obj.ExchangeObject(request.Get(), qz::model::ModeWriteAll, false);
    CPropertySetPtr reply;
    if (!CreateWith(s, request, created, reply)) return false;
    created.Hand(id, audit);
    // Priority is read from the same reply as the create's id and audit, and only when present.
    ReadU32(reply, "Priority", priority);
    return true;
  });
}

Status ObjectCommands::UpdateObj(uint32_t table, uint32_t id, const SettObject &obj,
                                 const UpdateOptions &options, Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::CSettObj o = detail::ToSession(obj);
    // Unlock is worked out here the same way as Unlock() does for creates: keepLocked sends 0.
    if (!s.UpdateObj(table, id, o, options.keepLocked ? 0 : 1, options.previousSite)) return false;
    Put(audit, detail::AuditOf(o));
    return true;
  });
}

Status ObjectCommands::DeleteObj(uint32_t table, uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) { return s.DeleteObj(table, id); });
}

Status ObjectCommands::LockObj(uint32_t table, uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) { return s.LockObj(table, id); });
}

Status ObjectCommands::UnlockObj(uint32_t table, uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) { return s.UnlockObj(table, id); });
}

Status ObjectCommands::IsObjLocked(uint32_t table, uint32_t id, bool *locked) {
  return Call(m_session, [&](SettingsSession &s) {
    int32_t state = 0;
    if (!s.IsObjLocked(table, id, state)) return false;
    // Any nonzero state counts as locked.
    Put(locked, state != 0);
    return true;
  });
}

Status ObjectCommands::GetLockOwner(uint32_t table, uint32_t id, std::string *owner) {
  return Call(m_session, [&](SettingsSession &s) {
    // GetLockOwner leaves the text alone when the reply has none.
    const std::u16string before = owner ? Wide(*owner) : std::u16string();
    std::u16string text = before;
    if (!s.GetLockOwner(table, id, text)) return false;
    if (text != before) Put(owner, detail::Utf8(text));
    return true;
  });
}

Status ObjectCommands::EnumObjs(uint32_t table, uint32_t siteId, IdList *ids) {
  return Call(m_session, [&](SettingsSession &s) {
    IdList found;
    if (!s.EnumObjs(table, siteId, found)) return false;
    Put(ids, std::move(found));
    return true;
  });
}

Status ObjectCommands::EnumObjsWithCounters(uint32_t table, uint32_t siteId, bool includeData,
                                            IdList *ids, std::vector<uint32_t> *counters) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("Table", table).U32("SiteID", siteId).Flag("IncludeData", includeData);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS, reply)) return false;
    IdList foundIds;
    std::vector<uint32_t> foundCounters;
    // Both lists come from the same reply, under the keys ID and Counter.
    qz::model::ExchangeItemList(reply, qz::model::ModeRead, "ID", foundIds);
    qz::model::ExchangeItemList(reply, qz::model::ModeRead, "Counter", foundCounters);
    // The reply is also stored as the session's enumeration for this table, after both lists have
    // been read.
    s.StoreEnumeration(reply, table);
    Put(ids, std::move(foundIds));
    Put(counters, std::move(foundCounters));
    return true;
  });
}

Status ObjectCommands::GetTableData(uint32_t table, uint32_t siteId, PropertySet *data) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr d;
    if (!s.GetTableData(table, siteId, d)) return false;
    // An empty result handle leaves data untouched, and the call still succeeds.
    if (d) Put(data, detail::PropertySetAccess::Copy(d));
    return true;
  });
}

Status ObjectCommands::GetGenValue(uint32_t table, const std::string &key, uint32_t *value) {
  return Call(m_session, [&](SettingsSession &s) {
    // v is seeded with the caller's current value, or 0 for a null pointer, and is passed as both
    // of the session's value arguments. The result goes back only on success.
    uint32_t v = value ? *value : 0;
    if (!s.GetGenValue(table, key.c_str(), v, v)) return false;
    Put(value, v);
    return true;
  });
}

Status ObjectCommands::CommitUpdate(const Batch &batch) {
  // A moved-from batch commits the shared empty update.
  return Call(m_session,
              [&](SettingsSession &s) { return s.CommitUpdate(detail::BatchAccess::Get(batch)); });
}

Status ObjectCommands::Export(const std::string &path) {
  return Call(m_session, [&](SettingsSession &s) { return s.Export(Wide(path)); });
}

Status ObjectCommands::Import(const std::string &path) {
  return Call(m_session, [&](SettingsSession &s) { return s.Import(Wide(path)); });
}

Status ObjectCommands::CreateDevice(const std::string &hwid, uint32_t config, const SettObject &obj,
                                    const CreateOptions &options, uint32_t *id, Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    Created created(obj, options);
    Request request;
    // A device create sends its fields as plain request values, always into kTableDevices, instead
    // of through ExchangeObject.
    request.U32("Table", kTableDevices)
        .Text("HWID", hwid)
        .U32("Config", config)
        .Text("Name", obj.Name)
        .U32("SiteID", obj.SiteID)
        .Text("Data", obj.Data);
    CPropertySetPtr reply;
    // CreateWith adds NewObjID only for a chosen id, runs the create command, and reads back the
    // audit and id.
    if (!CreateWith(s, request, created, reply)) return false;
    created.Hand(id, audit);
    return true;
  });
}

Status ObjectCommands::UpdateDevice(uint32_t id, const std::string &hwid, uint32_t config,
                                    const SettObject &obj, Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::CSettObj o = detail::ToSession(obj);
    Request request;
    request.U32("ID", id).U32("Table", kTableDevices).Text("HWID", hwid).U32("Config", config);
    // ExchangeObject adds the object's own fields after ID, Table, HWID and Config.
    o.ExchangeObject(request.Get(), qz::model::ModeWriteAll, true);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_UPDATEOBJ, reply)) return false;
    // Only the modify audit is read back from the reply.
    o.ExchangeAuditModify(reply, qz::model::ModeRead);
    // As for any update: a device enumeration's cached copy is stale now.
    s.DropCachedObject(kTableDevices, id);
    Put(audit, detail::AuditOf(o));
    return true;
  });
}

Status ObjectCommands::FindDevice(const std::string &hwid, uint32_t config, uint32_t *id) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("Table", kTableDevices).Text("HWID", hwid).U32("Config", config);
    CPropertySetPtr reply;
    // Uses the same find command as FindObj, but keyed by HWID and Config in the devices table
    // instead of by name.
    if (!Run(s, request, qz::REMOTESETT_CMD_FINDOBJ, reply)) return false;
    ReadU32(reply, "ID", id);
    return true;
  });
}

Status ObjectCommands::FindObj(uint32_t table, const std::string &name, uint32_t *id) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("Table", table).Text("Name", name);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_FINDOBJ, reply)) return false;
    ReadU32(reply, "ID", id);
    return true;
  });
}

Status ObjectCommands::GetObjByName(uint32_t table, uint32_t siteId, const std::string &name,
                                    const GetOptions &options, uint32_t *id, std::string *data,
                                    uint32_t *flags) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    // Lock travels as 1 or 0.
    request.Text("Name", name).U32("SiteID", siteId).U32("Table", table).Flag("Lock", options.lock);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETOBJBYNAME, reply)) return false;
    ReadU32(reply, "ID", id);
    ReadText(reply, "Data", data);
    ReadU32(reply, "Flags", flags);
    return true;
  });
}

Status ObjectCommands::SetObjFlags(uint32_t id, uint32_t flags) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("ID", id).U32("Flags", flags);
    CPropertySetPtr reply;
    return Run(s, request, qz::REMOTESETT_CMD_SETOBJFLAGS, reply);
  });
}

Status ObjectCommands::ObjCmd40(uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("ID", id);
    CPropertySetPtr reply;
    return Run(s, request, qz::REMOTESETT_CMD_OBJCMD40, reply);
  });
}

Status ObjectCommands::TableCmd50(uint32_t table) {
  return Call(m_session, [&](SettingsSession &s) {
    return TableOnly(s, qz::REMOTESETT_CMD_TABLECMD50, table);
  });
}

Status ObjectCommands::TableCmd52(uint32_t table) {
  return Call(m_session, [&](SettingsSession &s) {
    return TableOnly(s, qz::REMOTESETT_CMD_TABLECMD52, table);
  });
}

Status ObjectCommands::GetTableCounter(uint32_t table, uint32_t *counter) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("Table", table);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETTABLECOUNTER, reply)) return false;
    ReadU32(reply, "Counter", counter);
    return true;
  });
}

Status ObjectCommands::GetObjAudit(uint32_t id, Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("ID", id);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETOBJAUDIT, reply)) return false;
    // With a null audit, a successful exchange skips the reads. Otherwise each field is copied
    // only when the reply holds it.
    if (!audit) return true;
    ReadText(reply, "AdminCreate", &audit->AdminCreate);
    ReadText(reply, "AdminLastMod", &audit->AdminLastMod);
    ReadU32(reply, "TimeCreate", &audit->TimeCreate);
    ReadU32(reply, "TimeLastMod", &audit->TimeLastMod);
    return true;
  });
}

Status ObjectCommands::TableCmd140(uint32_t table) {
  return Call(m_session, [&](SettingsSession &s) {
    return TableOnly(s, qz::REMOTESETT_CMD_TABLECMD140, table);
  });
}

Status ObjectCommands::ChangePriority(uint32_t table, uint32_t id, const PriorityChange &change,
                                      uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("Table", table)
        .U32("SiteID", change.SiteID)
        .U32("ID", id)
        .U32("IncPriorty", change.IncPriority)
        .U32("AffctdID", change.AffectedID);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_CHANGEPRIORITY, reply)) return false;
    // Ret is passed on as a number. Unlike the user-property commands, a zero Ret does not fail
    // this call.
    ReadU32(reply, "Ret", ret);
    return true;
  });
}

Status ObjectCommands::GetChangeLog(uint32_t afterId, uint32_t wanted, ChangeLogPage *page) {
  return Call(m_session, [&](SettingsSession &s) {
    // Both logs share GetPage and differ only in command and entry type.
    return GetPage(s, qz::REMOTESETT_CMD_GETCHANGELOG, afterId, wanted, page);
  });
}

Status ObjectCommands::GetMessageLog(uint32_t afterId, uint32_t wanted, MessageLogPage *page) {
  return Call(m_session, [&](SettingsSession &s) {
    return GetPage(s, qz::REMOTESETT_CMD_GETMESSAGELOG, afterId, wanted, page);
  });
}

Status ObjectCommands::GetChangeLogEntry(uint32_t id, ChangeLogEntry *entry) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("ID", id);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETCHANGELOGENTRY, reply)) return false;
    CPropertySetPtr data;
    // Without an entry output or a Data set in the reply, the call still succeeds and nothing is
    // read.
    if (entry && reply->GetPropertySet("Data", data)) detail::ReadEntry(data, *entry);
    return true;
  });
}

Status ObjectCommands::GetAdminSessions(uint32_t siteId, std::vector<AdminSessionEntry> *sessions) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETADMINSESSIONS, reply)) return false;
    std::vector<AdminSessionEntry> found;
    CPropertySetPtr list;
    // A reply without AdminEntries gives an empty list, which still replaces the caller's vector.
    if (reply->GetPropertySet("AdminEntries", list)) {
      PropertySets::CPropertySetEnum names(list);
      while (names.Next()) {
        CPropertySetPtr item;
        if (!names.GetPropertySet(item)) continue;
        // Every set member adds an entry. ReadEntry's result is ignored, so an entry is kept
        // however much of it was read.
        found.emplace_back();
        detail::ReadEntry(item, found.back());
      }
    }
    Put(sessions, std::move(found));
    return true;
  });
}

}  // namespace qzsett
