// Sites and backup publishing agents (102 to 130, 631), stored as objects:
// site N is the object of table 9 whose "SiteID" is N, and a backup agent
// (table 7) belongs to the site its "SiteID" names (SiteQueries.h).
#include "commands/CommandCall.h"
#include "common/Decimal.h"
#include "core/CSException.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "platform/TextConv.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// "1,2;3" into its items; empty ones kept, so that ids and names pair up.
std::vector<std::string> SplitItems(const std::string &text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t start = 0;
  for (size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != ',' && text[at] != ';') continue;
    items.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  if (!items.empty() && items.back().empty()) items.pop_back();  // a trailing separator
  return items;
}

// The site's settings ("Name", "Master") with its name set.
bool SiteData(const std::string &stored, const std::string &name, std::string &out) {
  CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(stored, PropertySets::kRootXml);
  if (!set) {
    set = CPropertySet::Create();
    set->SetUInt32("Master", 0);
  }
  set->SetWString("Name", qz::Utf8ToUtf16(name));
  try {
    out = PropertySets::PropertySetToXmlUtf8(set, PropertySets::kRootXml);
    return true;
  } catch (const CSException &) {
    return false;
  }
}

}  // namespace

bool CommandProcessor::Call::LoadSite(uint32_t siteId, ObjectRecord &out) {
  uint32_t id = 0;
  switch (m_store.Catalogue().sites.FindSite(siteId, id)) {
    case StoreStatus::kOk:
      return LoadObject(kTableSites, id, out);
    case StoreStatus::kNotFound:
      Fail(kErrNotFound, "No site " + std::to_string(siteId) +
                             " (no object of table 9 with that"
                             " \"SiteID\").");
      return false;
    default:
      FailStore();
      return false;
  }
}

// Assigns backup agent "BackupID" to site "ID".
void CommandProcessor::Call::SiteCmd102() {
  uint32_t siteId = 0, backupId = 0;
  ObjectRecord site, agent;
  if (!U32("ID", siteId) || !U32("BackupID", backupId) || !LoadSite(siteId, site) ||
      !LoadObject(kTableBackupAgents, backupId, agent))
    return;
  agent.siteId = siteId;
  StoreUpdate(agent, false);
}

// Takes backup agent "ID" out of its site.
void CommandProcessor::Call::SiteCmd104() {
  uint32_t backupId = 0;
  ObjectRecord agent;
  if (!U32("ID", backupId) || !LoadObject(kTableBackupAgents, backupId, agent)) return;
  agent.siteId = 0;
  StoreUpdate(agent, false);
}

// Creates or renames site "SiteID" and assigns it the backup agents of
// "BackupIDs", renamed after "BackupNames" where one is given (both lists
// separated by "," or ";"). "Ret" 1 when the site was created.
void CommandProcessor::Call::SiteCmd126() {
  uint32_t siteId = 0;
  std::string name, idsText, namesText;
  if (!U32("SiteID", siteId) || !NameText("SiteName", true, name)) return;
  if (siteId == 0) return Fail(kErrInvalidRequest, "Site 0 stands for the whole farm.");
  OptText("BackupIDs", idsText);
  if (!NameText("BackupNames", false, namesText)) return;
  const std::vector<std::string> ids = SplitItems(idsText), names = SplitItems(namesText);
  uint32_t existing = 0;
  const StoreStatus found = m_store.Catalogue().sites.FindSite(siteId, existing);
  if (found == StoreStatus::kFailed) return FailStore();
  ObjectRecord site;
  if (found == StoreStatus::kOk && !LoadObject(kTableSites, existing, site)) return;
  const bool create = found == StoreStatus::kNotFound;
  site.table = kTableSites;
  site.siteId = siteId;
  site.name = name;
  if (!SiteData(site.data, name, site.data))
    return Fail(kErrInvalidRequest, "The site name cannot be stored as XML.");
  if (create ? !CreateObject(site, false) : !StoreUpdate(site, false)) return;
  for (size_t i = 0; i < ids.size(); ++i) {
    uint32_t backupId = 0;
    if (!ParseDecimal(ids[i], backupId))
      return Fail(kErrInvalidRequest,
                  "Invalid backup agent id \"" + ids[i] + "\" in \"BackupIDs\".");
    ObjectRecord agent;
    if (!LoadObject(kTableBackupAgents, backupId, agent)) return;
    agent.siteId = siteId;
    if (i < names.size() && !names[i].empty()) agent.name = names[i];
    if (!StoreUpdate(agent, false)) return;
  }
  Reply().SetUInt32("Ret", create ? 1 : 0);
}

bool CommandProcessor::Call::SiteInUse(uint32_t siteId, bool &used) {
  if (!m_store.Catalogue().sites.InUse(siteId, used)) {
    FailStore();
    return false;
  }
  used = used || !m_sessions.List(siteId).empty();
  return true;
}

// "Ret" 1 while anything but the site's own object belongs to the site.
void CommandProcessor::Call::IsSiteInUse() {
  uint32_t siteId = 0;
  bool used = false;
  if (!U32("SiteID", siteId)) return;
  if (!SiteInUse(siteId, used)) return;
  Reply().SetUInt32("Ret", used ? 1 : 0);
}

// "Ret": the site backup agent "BackupID" belongs to (0: none).
void CommandProcessor::Call::SiteCmd130() {
  uint32_t backupId = 0;
  ObjectRecord agent;
  if (!U32("BackupID", backupId) || !LoadObject(kTableBackupAgents, backupId, agent)) return;
  Reply().SetUInt32("Ret", agent.siteId);
}

// Removes site "SiteID" (its object of table 9); refused while in use.
void CommandProcessor::Call::SiteCmd631() {
  uint32_t siteId = 0;
  bool used = false;
  ObjectRecord site;
  if (!U32("SiteID", siteId) || !LoadSite(siteId, site) || !SiteInUse(siteId, used)) return;
  if (used)
    return Fail(kErrNotEmpty, "Site " + std::to_string(siteId) +
                                  " is in use: objects, values or sessions belong to it.");
  RemoveObject(kTableSites, site.id);
}

}  // namespace qzsettd
