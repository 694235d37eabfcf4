// Moving the public records to and from the session's own.
#pragma once

#include "client/SettObj.h"
#include "client/catalogue/LogEntries.h"
#include "qzsett/Records.h"

namespace qzsett::detail {

qz::client::CSettObj ToSession(const SettObject &obj);
// Only the fields that differ are written, so a value the reply lacked
// leaves the caller's field exactly as it was.
void FromSession(const qz::client::CSettObj &from, const qz::client::CSettObj &before, SettObject &obj);

qz::client::CSettAudit ToSession(const Audit &audit);
Audit FromSession(const qz::client::CSettAudit &audit);

qz::client::catalogue::ChangeLogEntry ToSession(const ChangeLogEntry &e);
ChangeLogEntry FromSession(const qz::client::catalogue::ChangeLogEntry &e);
MessageEntry FromSession(const qz::client::catalogue::MessageEntry &e);
AdminSessionEntry FromSession(const qz::client::catalogue::AdminSessionEntry &e);

// An in/out object: converted in, written back on Commit.
class ObjectOut {
 public:
  explicit ObjectOut(SettObject &out) : m_out(out), m_obj(ToSession(out)), m_before(m_obj) {}
  qz::client::CSettObj &o() { return m_obj; }
  void Commit() { FromSession(m_obj, m_before, m_out); }

 private:
  SettObject &m_out;
  qz::client::CSettObj m_obj;
  qz::client::CSettObj m_before;
};

}  // namespace qzsett::detail
