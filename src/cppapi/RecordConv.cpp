#include "cppapi/RecordConv.h"

#include "cppapi/CommandExchange.h"
#include "model/Exchange.h"

namespace qzsett::detail {

namespace {

void Back(const std::u16string &now, const std::u16string &before, std::string &out) {
  if (now != before) out = Utf8(now);
}

}  // namespace

qz::client::CSettObj ToSession(const SettObject &obj) {
  qz::client::CSettObj o;
  o.SiteID = obj.SiteID;
  o.Flags = obj.Flags;
  o.Data = Wide(obj.Data);
  o.Name = Wide(obj.Name);
  o.audit = {obj.TimeCreate, obj.TimeLastMod, Wide(obj.AdminCreate), Wide(obj.AdminLastMod)};
  return o;
}

void MergeFromSession(const qz::client::CSettObj &now, const qz::client::CSettObj &before,
                      SettObject &obj) {
  obj.SiteID = now.SiteID;
  obj.Flags = now.Flags;
  Back(now.Data, before.Data, obj.Data);
  Back(now.Name, before.Name, obj.Name);
  obj.TimeCreate = now.audit.TimeCreate;
  obj.TimeLastMod = now.audit.TimeLastMod;
  Back(now.audit.AdminCreate, before.audit.AdminCreate, obj.AdminCreate);
  Back(now.audit.AdminLastMod, before.audit.AdminLastMod, obj.AdminLastMod);
}

Audit AuditOf(const qz::client::CSettObj &obj) {
  return {obj.audit.TimeCreate, obj.audit.TimeLastMod, Utf8(obj.audit.AdminCreate),
          Utf8(obj.audit.AdminLastMod)};
}

bool ReadNumber(const CPropertySetPtr &set, const char *key, uint32_t &out) {
  if (!set) return false;
  if (set->GetType(key) == PropertySets::PS_TYPE_UINT32) return set->GetUInt32(key, out);
  return qz::model::GetUInt32FromText(set, key, out);
}

bool ReadEntry(const CPropertySetPtr &set, ChangeLogEntry &e) {
  const bool hasId = ReadNumber(set, "ID", e.ID);
  ReadNumber(set, "SiteID", e.SiteID);
  ReadNumber(set, "Action", e.Action);
  ReadNumber(set, "SessionID", e.SessionID);
  ReadText(set, "User", &e.User);
  ReadNumber(set, "TableID", e.TableID);
  ReadNumber(set, "Key", e.Key);
  ReadNumber(set, "Time", e.Time);
  ReadText(set, "Name", &e.Name);
  ReadText(set, "Data", &e.Data);
  ReadText(set, "NextData", &e.NextData);
  return hasId;
}

bool ReadEntry(const CPropertySetPtr &set, MessageEntry &e) {
  const bool hasId = ReadNumber(set, "ID", e.ID);
  ReadText(set, "FromUser", &e.FromUser);
  ReadText(set, "ToUser", &e.ToUser);
  ReadText(set, "Data", &e.Data);
  ReadNumber(set, "Time", e.Time);
  return hasId;
}

bool ReadEntry(const CPropertySetPtr &set, AdminSessionEntry &e) {
  const bool hasId = ReadNumber(set, "ID", e.ID);
  ReadNumber(set, "UserID", e.UserID);
  ReadNumber(set, "SiteID", e.SiteID);
  std::u16string time;
  if (PropertySets::GetText(set, "Time", time))
    e.Time = static_cast<uint64_t>(qz::model::ParseInt64(time));
  ReadNumber(set, "IP", e.IP);
  ReadNumber(set, "State", e.State);
  ReadText(set, "ComputerName", &e.ComputerName);
  ReadNumber(set, "BackupID", e.BackupID);
  return hasId;
}

}  // namespace qzsett::detail
