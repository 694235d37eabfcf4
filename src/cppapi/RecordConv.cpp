#include "cppapi/RecordConv.h"

#include "cppapi/Internal.h"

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
  o.audit = ToSession(obj.audit);
  return o;
}

void FromSession(const qz::client::CSettObj &from, const qz::client::CSettObj &before, SettObject &obj) {
  obj.SiteID = from.SiteID;
  obj.Flags = from.Flags;
  Back(from.Data, before.Data, obj.Data);
  Back(from.Name, before.Name, obj.Name);
  obj.audit.TimeCreate = from.audit.TimeCreate;
  obj.audit.TimeLastMod = from.audit.TimeLastMod;
  Back(from.audit.AdminCreate, before.audit.AdminCreate, obj.audit.AdminCreate);
  Back(from.audit.AdminLastMod, before.audit.AdminLastMod, obj.audit.AdminLastMod);
}

qz::client::CSettAudit ToSession(const Audit &audit) {
  return {audit.TimeCreate, audit.TimeLastMod, Wide(audit.AdminCreate), Wide(audit.AdminLastMod)};
}

Audit FromSession(const qz::client::CSettAudit &audit) {
  return {audit.TimeCreate, audit.TimeLastMod, Utf8(audit.AdminCreate), Utf8(audit.AdminLastMod)};
}

qz::client::catalogue::ChangeLogEntry ToSession(const ChangeLogEntry &e) {
  return {e.ID,       e.SiteID, e.Action,      e.SessionID,   Wide(e.User), e.TableID,
          e.Key,      e.Time,   Wide(e.Name), Wide(e.Data), Wide(e.NextData)};
}

ChangeLogEntry FromSession(const qz::client::catalogue::ChangeLogEntry &e) {
  return {e.ID,       e.SiteID, e.Action,      e.SessionID,   Utf8(e.User), e.TableID,
          e.Key,      e.Time,   Utf8(e.Name), Utf8(e.Data), Utf8(e.NextData)};
}

MessageEntry FromSession(const qz::client::catalogue::MessageEntry &e) {
  return {e.ID, Utf8(e.FromUser), Utf8(e.ToUser), Utf8(e.Data), e.Time};
}

AdminSessionEntry FromSession(const qz::client::catalogue::AdminSessionEntry &e) {
  return {e.ID, e.UserID, e.SiteID, e.Time, e.IP, e.State, Utf8(e.ComputerName), e.BackupID};
}

}  // namespace qzsett::detail
