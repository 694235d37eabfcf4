// Export (62) and import (60) of the whole store as one XML file in the
// exports folder of the data folder.
#include <algorithm>
#include <map>
#include <optional>

#include "commands/CommandCall.h"
#include "commands/ContentChanges.h"
#include "commands/ObjectData.h"
#include "common/ServiceLog.h"
#include "startup/DataPath.h"
#include "store/StoreXml.h"

namespace qzsettd {

using PropertySets::CPropertySetPtr;

namespace {
// Size cap passed to ReadRegularFile for the import file: 512 × 1024 × 1024 = 536,870,912 bytes.
constexpr size_t kMaxImportBytes = 512u * 1024u * 1024u;
// More changes than this are announced per table and site, not per object.
constexpr size_t kMaxImportAnnouncements = 1000;
}  // namespace

// Resolves Path inside the exports folder, lists the whole store, converts it to XML and writes
// the file, in that order. Each failure ends the call before the next step, so a refused path
// never reads the store and a failed conversion never touches the file.
void CommandProcessor::Call::Export() {
  std::string path, resolved, why;
  if (!Text("Path", path)) return;
  if (!ResolveExportPath(m_files.exportsDir, m_files.owned, path, resolved, why)) {
    ServiceLog(kSvcWarning, "Export to \"%s\" for %s refused: %s", path.c_str(),
               m_session.user.c_str(), why.c_str());
    Fail(kErrPathRefused, "Export path refused: " + why + ".");
    return;
  }
  StoreContent content;
  if (!m_store.ListAll(content.objects, content.icons, content.values)) {
    FailStore();
    return;
  }
  std::string xml;
  if (!ContentToXml(content, xml)) {
    Fail(kErrFile, "The store cannot be written as XML.");
    return;
  }
  if (!WriteFileReplacing(resolved, xml, why)) {
    ServiceLog(kSvcError, "Export for %s failed: %s", m_session.user.c_str(), why.c_str());
    Fail(kErrFile, "Export failed: " + why + ".");
    return;
  }
  ServiceLog(kSvcInfo, "Exported the store to %s for %s", resolved.c_str(), m_session.user.c_str());
}

namespace {

// The import's own tables on the writer's connection (temporary: they go
// with the connection whatever happens).
std::string Staged(const std::string &staging, const char *what) {
  // For staging "import_3" and what "objects" this gives "temp.import_3_objects".
  return "temp." + staging + "_" + what;
}

// These columns fix the order of the sixteen placeholders in StageImport and of both sides of the
// INSERT ... SELECT in SwitchToImport, so all three must change together.
constexpr const char *kStagedObjectColumns =
    "tbl, id, site, flags, name, data, admin_create, time_create, admin_lastmod, time_lastmod,"
    " parent_id, previous, icon_id, pub_type, sid, priority";

// Each object's place in the order of its table and site: the file's order.
std::vector<uint32_t> ImportPriorities(const std::vector<ObjectRecord> &objects) {
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> last;
  std::vector<uint32_t> priorities;
  priorities.reserve(objects.size());
  // Counts per (table, site) pair, starting at 1. Objects of table 5 site 1, table 5 site 1, table
  // 7 site 1 and table 5 site 1 get priorities 1, 2, 1, 3.
  for (const ObjectRecord &r : objects) priorities.push_back(++last[{r.table, r.siteId}]);
  return priorities;
}

}  // namespace

// Runs once per step inside a write. The first call creates the three temp tables, empty and
// copying the main tables' column shapes through SELECT ... WHERE 0, and loads every icon and
// value. Later calls only append objects[begin, end). A failed statement fails the call and stops,
// leaving what was already staged for DropImport.
void CommandProcessor::Call::StageImport(const std::string &staging, const StoreContent &content,
                                         const std::vector<uint32_t> &priorities, size_t begin,
                                         size_t end, bool first) {
  SqliteDb &db = m_store.Db();
  if (first) {
    const std::string tables =
        "CREATE TEMP TABLE " + staging + "_objects AS SELECT " + kStagedObjectColumns +
        " FROM main.objects WHERE 0; CREATE TEMP TABLE " + staging +
        "_icons AS SELECT id, md5, bytes FROM main.icons WHERE 0; CREATE TEMP TABLE " + staging +
        "_values AS SELECT tbl, site, key, type, num, text FROM main.gen_values WHERE 0;";
    if (!db.Exec(tables.c_str())) return FailStore();
    SqliteStatement icon(
        db, ("INSERT INTO " + Staged(staging, "icons") + " VALUES (?1, ?2, ?3)").c_str());
    for (const IconRecord &i : content.icons) {
      // Each row is reset after it runs, so one prepared insert serves the whole list.
      icon.Bind(1, i.id).Bind(2, i.md5).BindBlob(3, i.bytes.data(), i.bytes.size());
      if (!icon.Run() || !icon.Reset()) return FailStore();
    }
    SqliteStatement value(
        db,
        ("INSERT INTO " + Staged(staging, "values") + " VALUES (?1, ?2, ?3, ?4, ?5, ?6)").c_str());
    for (const ValueRecord &v : content.values) {
      value.Bind(1, v.table).Bind(2, v.siteId).Bind(3, v.key).Bind(4, static_cast<int>(v.type));
      value.Bind(5, v.number).Bind(6, v.text);
      if (!value.Run() || !value.Reset()) return FailStore();
    }
  }
  SqliteStatement object(db, ("INSERT INTO " + Staged(staging, "objects") +
                              " VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)")
                                 .c_str());
  for (size_t i = begin; i < end; ++i) {
    const ObjectRecord &r = content.objects[i];
    // BindCommonObjectColumns binds the shared columns. Placeholders 12 to 16 are the import-only
    // ones, with the file-order priority last.
    BindCommonObjectColumns(object, r.table, r);
    object.Bind(12, r.previous).Bind(13, r.iconId).Bind(14, r.pubType).Bind(15, r.sid);
    object.Bind(16, priorities[i]);
    if (!object.Run() || !object.Reset()) return FailStore();
  }
}

void CommandProcessor::Call::SwitchToImport(const std::string &staging, StoreContent &before) {
  // Replacing everything under another administrator's open edit would
  // pull the object out from under them.
  std::optional<LockRecord> foreign;
  // Checks every lock held by a session other than this one. The first such lock found refuses the
  // switch before anything is read or cleared.
  if (!m_store.FindForeignLock(m_session.sessId, foreign)) return FailStore();
  if (foreign) {
    Fail(kErrLocked, "The store cannot be replaced while " + foreign->owner + " (session " +
                         std::to_string(foreign->sessId) + ") holds a lock.");
    AnnotateError("LockSessID", foreign->sessId);
    return;
  }
  // What is replaced, for the notifications after the commit.
  if (!m_store.ListAll(before.objects, before.icons, before.values) || !m_store.ClearContent() ||
      !m_store.ClearSessionLocks(m_session.sessId))
    return FailStore();
  // Rows are copied in rowid order, which keeps the file's order. id_sequence.last is only ever
  // raised, to the largest imported object or icon id; COALESCE makes an empty staged table count
  // as 0.
  const std::string sql =
      std::string("INSERT INTO main.objects (") + kStagedObjectColumns + ") SELECT " +
      kStagedObjectColumns + " FROM " + Staged(staging, "objects") + " ORDER BY rowid;" +
      "INSERT INTO main.icons (id, md5, bytes) SELECT id, md5, bytes FROM " +
      Staged(staging, "icons") + " ORDER BY rowid;" +
      "INSERT INTO main.gen_values (tbl, site, key, type, num, text)"
      " SELECT tbl, site, key, type, num, text FROM " +
      Staged(staging, "values") + ";" +
      "UPDATE id_sequence SET last = MAX(last, (SELECT COALESCE(MAX(id), 0) FROM " +
      Staged(staging, "objects") + "), (SELECT COALESCE(MAX(id), 0) FROM " +
      Staged(staging, "icons") + "));";
  if (!m_store.Db().Exec(sql.c_str())) return FailStore();
  // The hook runs after the copy and before the staged tables are dropped.
  if (m_processor.m_settings.onImportStage)
    m_processor.m_settings.onImportStage(ImportStage::kSwitching);
  DropImport(staging);
}

// IF EXISTS lets this run after any partial staging, including one where the first table was never
// created.
void CommandProcessor::Call::DropImport(const std::string &staging) {
  const std::string sql = "DROP TABLE IF EXISTS " + Staged(staging, "objects") +
                          "; DROP TABLE IF EXISTS " + Staged(staging, "icons") +
                          "; DROP TABLE IF EXISTS " + Staged(staging, "values") + ";";
  if (!m_store.Db().Exec(sql.c_str())) FailStore();
}

// Path checks, reading, parsing and validation all happen outside the writer. Only staging, the
// switch and cleanup go through it, and the announcements come after a successful commit.
CommandResult CommandProcessor::Import(SessionState &session, const CPropertySetPtr &request) {
  // The store is used only through RunWrite, by the writer; reading
  // and checking the file takes no lock at all.
  Call call(*this, m_store, session, request);
  std::string path, resolved, why, xml;
  if (!call.Text("Path", path)) return call.Finish();
  if (!ResolveExportPath(m_files.exportsDir, m_files.owned, path, resolved, why)) {
    ServiceLog(kSvcWarning, "Import from \"%s\" for %s refused: %s", path.c_str(),
               session.user.c_str(), why.c_str());
    call.Fail(kErrPathRefused, "Import path refused: " + why + ".");
    return call.Finish();
  }
  if (!ReadRegularFile(resolved, kMaxImportBytes, xml, why)) {
    call.Fail(kErrFile, "Import failed: " + why + ".");
    return call.Finish();
  }
  StoreContent content;
  if (!ContentFromXml(xml, content, why)) {
    call.Fail(kErrFile, "Import failed: " + resolved + ": " + why + ".");
    return call.Finish();
  }
  // Frees the XML text, which can be up to the 512 MiB cap, before staging; content now holds the
  // parsed copy.
  xml = std::string();
  // Every object is checked before anything is staged. The first bad one fails the whole import,
  // and the message says which of the two checks failed.
  for (const ObjectRecord &r : content.objects) {
    const bool dataOk = IsPropertySetXml(r.data);
    if (dataOk && IsStorableName(r.name)) continue;
    call.Fail(kErrInvalidData, "Import refused: object " + std::to_string(r.id) + " of table " +
                                   std::to_string(r.table) + " in " + resolved +
                                   (dataOk ? " has a name that is not valid UTF-8"
                                           : " holds data that is not a property set in XML") +
                                   "; nothing was changed.");
    return call.Finish();
  }

  // The content goes into tables of the import's own in steps, between
  // other sessions' writes; readers see none of it until the switch, one
  // transaction that replaces the store's content with it.
  ServiceLog(kSvcInfo, "Import of %zu objects, %zu icons and %zu values from %s for %s started",
             content.objects.size(), content.icons.size(), content.values.size(), resolved.c_str(),
             session.user.c_str());
  // Each import gets a new number from m_lastImport, so it never reuses an earlier import's temp
  // table names.
  const std::string staging = "import_" + std::to_string(++m_lastImport);
  const std::vector<uint32_t> priorities = ImportPriorities(content.objects);
  // A configured step of 0 is raised to 1 so the loop always advances.
  const size_t step = std::max<size_t>(1, m_settings.importStepObjects);
  bool staged = false;
  // !staged forces one pass even with no objects, because the first pass creates the tables and
  // loads icons and values. With 2500 objects and a step of 1000, the passes cover [0,1000),
  // [1000,2000) and [2000,2500).
  for (size_t begin = 0; !call.Failed() && (begin < content.objects.size() || !staged);) {
    const size_t end = std::min(content.objects.size(), begin + step);
    // Each step is its own write, so other sessions' writes run in between. A stop request or a
    // failed write ends staging.
    if (m_writer->Stopping() || !RunWrite(call, [&](Call &c) {
          c.StageImport(staging, content, priorities, begin, end, !staged);
        }))
      break;
    staged = true;
    begin = end;
    if (m_settings.onImportStage) m_settings.onImportStage(ImportStage::kPrepared);
  }
  StoreContent before;
  bool committed = false;
  // The switch is one write. The administrator counter is read first, and after a successful
  // switch KeepAFullAdministrator is given that earlier count.
  if (!call.Failed() && !m_writer->Stopping())
    committed = RunWrite(
        call,
        [&](Call &c) {
          uint32_t adminCounter = 0;
          if (!AdministratorsCounter(c.m_store, adminCounter)) return c.FailStore();
          c.SwitchToImport(staging, before);
          if (!c.Failed()) KeepAFullAdministrator(c, adminCounter);
        },
        true);
  // A stop, at whichever step it came, says the same to the importer.
  if (!committed && m_writer->Stopping() && (!call.Failed() || call.ErrCode() == kErrStopping))
    call.FailStopping("the import was stopped; nothing was changed.");
  if (call.Failed()) {
    // The staged tables are dropped in a separate write, and only when they were created and the
    // writer is not stopping.
    if (staged && !m_writer->Stopping())
      m_writer->Run([&](SettStore &store) {
        Call cleanup(*this, store, session, request);
        cleanup.DropImport(staging);
        return !cleanup.Failed();
      });
    ServiceLog(call.ErrCode() == kErrStopping ? kSvcWarning : kSvcInfo,
               "Import from %s for %s failed, nothing was changed: %s", resolved.c_str(),
               session.user.c_str(), call.ErrMessage().c_str());
    return call.Finish();
  }
  // Changes are derived from the content before and after. Past kMaxImportAnnouncements they are
  // announced per table and site rather than per object.
  for (const ObjectChange &change : ContentChanges(before, content, kMaxImportAnnouncements))
    call.AnnounceOnce(change);
  ServiceLog(kSvcInfo, "Imported %zu objects, %zu icons and %zu values from %s for %s",
             content.objects.size(), content.icons.size(), content.values.size(), resolved.c_str(),
             session.user.c_str());
  return call.Finish();
}

}  // namespace qzsettd
