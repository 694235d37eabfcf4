#include "qzsett/ObjectCommands.h"

#include "client/catalogue/ObjectTableCommands.h"
#include "cppapi/Internal.h"
#include "cppapi/RecordConv.h"

namespace qzsett {

using detail::Call;
using detail::ObjectOut;
using detail::TextOut;
using detail::Wide;
using Commands = qz::client::catalogue::ObjectTableCommands;

namespace {

template <class Public, class Own>
void AppendConverted(const std::vector<Own> &from, std::vector<Public> &to) {
  for (const Own &entry : from) to.push_back(detail::FromSession(entry));
}

}  // namespace

Status ObjectCommands::GetObj(uint32_t table, uint32_t id, uint32_t lock, uint32_t extraInfo,
                              SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!s.GetObj(table, id, lock, extraInfo, o.o())) return false;
    o.Commit();
    return true;
  });
}

Status ObjectCommands::CreateObj(uint32_t table, uint32_t unlock, uint32_t &id, SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!s.CreateObj(table, unlock, id, o.o())) return false;
    o.Commit();
    return true;
  });
}

Status ObjectCommands::CreateObjWithPriority(uint32_t table, uint32_t unlock, uint32_t &id,
                                             SettObject &obj, uint32_t &priority) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!Commands(s).CreateObjWithPriority(table, unlock, id, o.o(), priority)) return false;
    o.Commit();
    return true;
  });
}

Status ObjectCommands::UpdateObj(uint32_t table, uint32_t id, SettObject &obj, uint32_t sendUnlock,
                                 uint32_t previousSite) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!s.UpdateObj(table, id, o.o(), sendUnlock, previousSite)) return false;
    o.Commit();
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

Status ObjectCommands::IsObjLocked(uint32_t table, uint32_t id, bool &locked) {
  locked = false;
  return Call(m_session, [&](SettingsSession &s) {
    int32_t l = 0;
    const bool ok = s.IsObjLocked(table, id, l);
    locked = l != 0;
    return ok;
  });
}

Status ObjectCommands::GetLockOwner(uint32_t table, uint32_t id, std::string &owner) {
  return Call(m_session, [&](SettingsSession &s) {
    TextOut o(owner);
    if (!s.GetLockOwner(table, id, o.w())) return false;
    o.Commit();
    return true;
  });
}

Status ObjectCommands::EnumObjs(uint32_t table, uint32_t siteId, IdList &ids) {
  return Call(m_session, [&](SettingsSession &s) { return s.EnumObjs(table, siteId, ids); });
}

Status ObjectCommands::EnumObjsWithCounters(uint32_t table, uint32_t siteId, uint32_t includeData,
                                            IdList &ids, std::vector<uint32_t> &counters) {
  return Call(m_session, [&](SettingsSession &s) {
    return Commands(s).EnumObjsWithCounters(table, siteId, includeData, ids, counters);
  });
}

Status ObjectCommands::GetTableData(uint32_t table, uint32_t siteId, PropertySet &data) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr d;
    if (!s.GetTableData(table, siteId, d)) return false;
    detail::SetOut(d, data);
    return true;
  });
}

Status ObjectCommands::GetGenValue(uint32_t table, const std::string &key, uint32_t fallback,
                                   uint32_t &value) {
  value = fallback;
  return Call(m_session, [&](SettingsSession &s) { return s.GetGenValue(table, key.c_str(), fallback, value); });
}

Status ObjectCommands::CommitUpdate(const Batch &batch) {
  return Call(m_session, [&](SettingsSession &s) { return s.CommitUpdate(detail::BatchAccess::Get(batch)); });
}

Status ObjectCommands::Export(const std::string &path) {
  return Call(m_session, [&](SettingsSession &s) { return s.Export(Wide(path)); });
}

Status ObjectCommands::Import(const std::string &path) {
  return Call(m_session, [&](SettingsSession &s) { return s.Import(Wide(path)); });
}

Status ObjectCommands::CreateDevice(const std::string &hwid, uint32_t config, uint32_t &id, SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!Commands(s).CreateDevice(Wide(hwid), config, id, o.o())) return false;
    o.Commit();
    return true;
  });
}

Status ObjectCommands::UpdateDevice(uint32_t id, const std::string &hwid, uint32_t config, SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!Commands(s).UpdateDevice(id, Wide(hwid), config, o.o())) return false;
    o.Commit();
    return true;
  });
}

Status ObjectCommands::FindDevice(const std::string &hwid, uint32_t config, uint32_t &id) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).FindDevice(Wide(hwid), config, id); });
}

Status ObjectCommands::FindObj(uint32_t table, const std::string &name, uint32_t &id) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).FindObj(table, Wide(name), id); });
}

Status ObjectCommands::GetObjByName(const std::string &name, uint32_t siteId, uint32_t table, uint32_t lock,
                                    uint32_t &id, std::string &data, uint32_t &flags) {
  return Call(m_session, [&](SettingsSession &s) {
    TextOut d(data);
    if (!Commands(s).GetObjByName(Wide(name), siteId, table, lock, id, d.w(), flags)) return false;
    d.Commit();
    return true;
  });
}

Status ObjectCommands::SetObjFlags(uint32_t id, uint32_t flags) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).SetObjFlags(id, flags); });
}

Status ObjectCommands::ObjCmd40(uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).ObjCmd40(id); });
}

Status ObjectCommands::TableCmd50(uint32_t table) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).TableCmd50(table); });
}

Status ObjectCommands::TableCmd52(uint32_t table) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).TableCmd52(table); });
}

Status ObjectCommands::GetTableCounter(uint32_t table, uint32_t &counter) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).GetTableCounter(table, counter); });
}

Status ObjectCommands::GetObjAudit(uint32_t id, Audit &audit) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::CSettAudit a = detail::ToSession(audit);
    if (!Commands(s).GetObjAudit(id, a)) return false;
    audit = detail::FromSession(a);
    return true;
  });
}

Status ObjectCommands::TableCmd140(uint32_t table) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).TableCmd140(table); });
}

Status ObjectCommands::ChangePriority(uint32_t table, uint32_t siteId, uint32_t id, uint32_t incPriority,
                                      uint32_t affectedId, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return Commands(s).ChangePriority(table, siteId, id, incPriority, affectedId, ret);
  });
}

Status ObjectCommands::GetChangeLog(uint32_t &lastId, uint32_t wanted, uint32_t &count,
                                    std::vector<ChangeLogEntry> &entries) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::catalogue::ChangeLog page;
    if (!Commands(s).GetChangeLog(lastId, wanted, count, page)) return false;
    AppendConverted(page, entries);
    return true;
  });
}

Status ObjectCommands::GetMessageLog(uint32_t &lastId, uint32_t wanted, uint32_t &count,
                                     std::vector<MessageEntry> &entries) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::catalogue::MessageLog page;
    if (!Commands(s).GetMessageLog(lastId, wanted, count, page)) return false;
    AppendConverted(page, entries);
    return true;
  });
}

Status ObjectCommands::GetChangeLogEntry(uint32_t id, ChangeLogEntry &entry) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::catalogue::ChangeLogEntry e = detail::ToSession(entry);
    if (!Commands(s).GetChangeLogEntry(id, e)) return false;
    entry = detail::FromSession(e);
    return true;
  });
}

Status ObjectCommands::GetAdminSessions(uint32_t siteId, std::vector<AdminSessionEntry> &sessions) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::catalogue::AdminSessions found;
    if (!Commands(s).GetAdminSessions(siteId, found)) return false;
    AppendConverted(found, sessions);
    return true;
  });
}

}  // namespace qzsett
