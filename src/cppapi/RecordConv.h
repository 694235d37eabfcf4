// The public records to and from the session's own object record, and the
// entry records of the paged logs read from the reply.
#pragma once

#include "client/SettObj.h"
#include "core/PropertySet.h"
#include "qzsett/Records.h"

namespace qzsett::detail {

qz::client::CSettObj ToSession(const SettObject &obj);
// The fields of now that differ from before, into obj: a value the reply
// lacked leaves obj's field exactly as it was.
void MergeFromSession(const qz::client::CSettObj &now, const qz::client::CSettObj &before,
                      SettObject &obj);
Audit AuditOf(const qz::client::CSettObj &obj);

// An output object read in place: starts as the caller's (or a fresh one
// when the output is null), handed back with Commit.
template <class Record>
class ObjectOut {
 public:
  explicit ObjectOut(Record *out)
      : m_out(out), m_obj(ToSession(out ? *out : Record())), m_before(m_obj) {}
  qz::client::CSettObj &o() { return m_obj; }
  void Commit() {
    if (m_out) MergeFromSession(m_obj, m_before, *m_out);
  }

 private:
  Record *m_out;
  qz::client::CSettObj m_obj;
  qz::client::CSettObj m_before;
};

// Each reads one entry's keys from a nested set of the reply; a missing key
// leaves its field. Numbers may come as unsigned values or decimal text.
// True when the set carried an "ID".
bool ReadEntry(const PropertySets::CPropertySetPtr &set, ChangeLogEntry &entry);
bool ReadEntry(const PropertySets::CPropertySetPtr &set, MessageEntry &entry);
bool ReadEntry(const PropertySets::CPropertySetPtr &set, AdminSessionEntry &entry);

}  // namespace qzsett::detail
