// Export (62) and import (60) of the whole store as one XML file in the
// exports folder of the data folder.
#include "commands/CommandCall.h"
#include "commands/ContentChanges.h"
#include "commands/ObjectData.h"
#include "common/ServiceLog.h"
#include "startup/DataPath.h"
#include "store/StoreXml.h"

namespace qzsettd {

namespace {
constexpr size_t kMaxImportBytes = 512u * 1024u * 1024u;
// More changes than this are announced per table and site, not per object.
constexpr size_t kMaxImportAnnouncements = 1000;
}  // namespace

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

void CommandProcessor::Call::Import() {
  std::string path, resolved, why, xml;
  if (!Text("Path", path)) return;
  if (!ResolveExportPath(m_files.exportsDir, m_files.owned, path, resolved, why)) {
    ServiceLog(kSvcWarning, "Import from \"%s\" for %s refused: %s", path.c_str(),
               m_session.user.c_str(), why.c_str());
    Fail(kErrPathRefused, "Import path refused: " + why + ".");
    return;
  }
  if (!ReadRegularFile(resolved, kMaxImportBytes, xml, why)) {
    Fail(kErrFile, "Import failed: " + why + ".");
    return;
  }
  StoreContent content;
  if (!ContentFromXml(xml, content, why)) {
    Fail(kErrFile, "Import failed: " + resolved + ": " + why + ".");
    return;
  }
  for (const ObjectRecord &r : content.objects) {
    const bool dataOk = IsPropertySetXml(r.data);
    if (dataOk && IsStorableName(r.name)) continue;
    Fail(kErrInvalidData, "Import refused: object " + std::to_string(r.id) + " of table " +
                              std::to_string(r.table) + " in " + resolved +
                              (dataOk ? " has a name that is not valid UTF-8"
                                      : " holds data that is not a property set in XML") +
                              "; nothing was changed.");
    return;
  }
  // Replacing everything under another administrator's open edit would
  // pull the object out from under them.
  std::optional<LockRecord> foreign;
  if (!m_store.FindForeignLock(m_session.sessId, foreign)) {
    FailStore();
    return;
  }
  if (foreign) {
    Fail(kErrLocked, "The store cannot be replaced while " + foreign->owner + " (session " +
                         std::to_string(foreign->sessId) + ") holds a lock.");
    AnnotateError("LockSessID", foreign->sessId);
    return;
  }
  SqliteTransaction transaction(m_store.Db());
  StoreContent before;
  if (!transaction.Began() || !m_store.ListAll(before.objects, before.icons, before.values) ||
      !m_store.ClearContent() || !m_store.ClearSessionLocks(m_session.sessId)) {
    FailStore();
    return;
  }
  for (ObjectRecord &r : content.objects)
    if (m_store.InsertObject(r) != StoreStatus::kOk) return FailStore();
  for (IconRecord &icon : content.icons)
    if (m_store.InsertIcon(icon) != StoreStatus::kOk) return FailStore();
  for (const ValueRecord &v : content.values)
    if (!m_store.PutValue(v)) return FailStore();
  if (!transaction.Commit()) return FailStore();
  for (const ObjectChange &change : ContentChanges(before, content, kMaxImportAnnouncements))
    AnnounceOnce(change);
  ServiceLog(kSvcInfo, "Imported %zu objects, %zu icons and %zu values from %s for %s",
             content.objects.size(), content.icons.size(), content.values.size(), resolved.c_str(),
             m_session.user.c_str());
}

}  // namespace qzsettd
