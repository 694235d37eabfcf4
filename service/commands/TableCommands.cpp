// Object and table commands the catalogue names only by what they carry:
// 40 and 50 announce an object or a table as changed (the watchers read it
// again), 52 and 140 release the locks of a table (the session's own, or
// everybody's), 98 asks whether a file is in the exports folder, 100 whether
// an object exists.
#include <sys/stat.h>

#include "commands/CommandCall.h"
#include "common/ServiceLog.h"
#include "startup/DataPath.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

void CommandProcessor::Call::ObjCmd40() {
  uint32_t id = 0, table = 0;
  if (!U32("ID", id) || !ObjectTable(id, table)) return;
  ObjectRecord record;
  if (!LoadObject(table, id, record)) return;
  Announce(kActionUpdated, record);
}

void CommandProcessor::Call::TableCmd50() {
  uint32_t table = 0;
  if (!U32("Table", table)) return;
  AnnounceOnce(ObjectChange{kActionUpdated, 0, table, 0});
}

void CommandProcessor::Call::TableCmd52() {
  uint32_t table = 0;
  size_t cleared = 0;
  if (!U32("Table", table)) return;
  if (!m_store.ClearTableLocks(table, m_session.sessId, cleared)) return FailStore();
}

void CommandProcessor::Call::TableCmd140() {
  uint32_t table = 0;
  size_t cleared = 0;
  if (!U32("Table", table)) return;
  if (!m_store.ClearTableLocks(table, 0, cleared)) return FailStore();
  if (cleared != 0)
    ServiceLog(kSvcInfo, "%s (session %u) released %zu locks of table %u", m_session.user.c_str(),
               m_session.sessId, cleared, table);
}

// "FilesPres" 1 when "Location" names a regular file in the exports folder
// (resolved as export and import resolve their paths).
void CommandProcessor::Call::CheckFiles() {
  uint32_t id = 0;
  std::string location, resolved, why;
  if (!U32("ID", id) || !Text("Location", location)) return;
  if (!ResolveExportPath(m_files.exportsDir, m_files.owned, location, resolved, why))
    return Fail(kErrPathRefused, "Location refused: " + why + ".");
  struct stat st {};
  Reply().SetUInt32("FilesPres", stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0);
}

// "Ret" 1 when an object of any table has the id.
void CommandProcessor::Call::ObjCmd100() {
  uint32_t id = 0;
  if (!U32("ID", id)) return;
  std::vector<uint32_t> tables;
  if (!m_store.Catalogue().objects.TablesWithId(id, tables)) return FailStore();
  Reply().SetUInt32("Ret", tables.empty() ? 0 : 1);
}

}  // namespace qzsettd
