// The change log (113, 115) and the change counters of tables and objects
// (54, 17).
#include <algorithm>
#include <map>

#include "commands/CommandCall.h"
#include "commands/ListReplies.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Builds the reply set of one change-log entry; text fields are sent as UTF-16.
CPropertySetPtr ChangeEntrySet(const ChangeEntry &e) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("ID", e.id);
  set->SetUInt32("SiteID", e.siteId);
  set->SetUInt32("Action", e.action);
  set->SetUInt32("SessionID", e.sessId);
  set->SetWString("User", Wide(e.user));
  set->SetUInt32("TableID", e.table);
  set->SetUInt32("Key", e.key);
  set->SetUInt32("Time", e.time);
  set->SetWString("Name", Wide(e.name));
  set->SetWString("Data", Wide(e.data));
  set->SetWString("NextData", Wide(e.nextData));
  return set;
}

}  // namespace

void CommandProcessor::Call::GetChangeLog() {
  uint32_t lastId = 0, count = 0;
  if (!U32("LastID", lastId) || !U32("NoOfEntries", count)) return;
  std::vector<ChangeEntry> entries;
  // At most min(count, kMaxPageEntries) entries, further bounded by kPageByteBudget, so fewer can
  // come back than were asked for. Example: asking for 1,000,000 yields at most kMaxPageEntries.
  if (!m_store.Catalogue().changeLog.Page(lastId, std::min(count, kMaxPageEntries), kPageByteBudget,
                                          entries)) {
    FailStore();
    return;
  }
  CPropertySetPtr list = CPropertySet::Create();
  for (const ChangeEntry &e : entries)
    list->SetPropertySet(EntryName("Entry", e.id).c_str(), ChangeEntrySet(e));
  // The number actually returned, which the caller can use to page on from the last id.
  Reply().SetUInt32("NoOfEntries", static_cast<uint32_t>(entries.size()));
  Reply().SetPropertySet("Entries", list);
}

void CommandProcessor::Call::GetChangeLogEntry() {
  uint32_t id = 0;
  if (!U32("ID", id)) return;
  ChangeEntry entry;
  bool found = false;
  if (!m_store.Catalogue().changeLog.Get(id, entry, found)) {
    FailStore();
    return;
  }
  // The store read succeeded but no entry has this id.
  if (!found) {
    Fail(kErrNotFound, "No change-log entry " + std::to_string(id) + ".");
    return;
  }
  Reply().SetPropertySet("Data", ChangeEntrySet(entry));
}

void CommandProcessor::Call::GetTableCounter() {
  uint32_t table = 0, counter = 0;
  if (!U32("Table", table)) return;
  if (!m_store.Catalogue().changeLog.TableCounter(table, counter)) {
    FailStore();
    return;
  }
  Reply().SetUInt32("Counter", counter);
}

void CommandProcessor::Call::EnumObjsWithCounters() {
  uint32_t table = 0, site = 0, includeData = 0;
  if (!U32("Table", table)) return;
  OptU32("SiteID", site);
  OptU32("IncludeData", includeData);
  std::vector<ObjectRecord> records;
  // Filled per table; objects without an entry read as 0 through operator[] below.
  std::map<uint32_t, uint32_t> counters, priorities;
  CatalogueStore &catalogue = m_store.Catalogue();
  if (!m_store.ListObjects(table, site, records) ||
      !catalogue.changeLog.ObjectCounters(table, counters) ||
      !catalogue.objects.Priorities(table, priorities)) {
    FailStore();
    return;
  }
  std::vector<uint32_t> ids, objectCounters;
  CPropertySetPtr cache = CPropertySet::Create();
  for (const ObjectRecord &r : records) {
    ids.push_back(r.id);
    // counters[r.id] inserts 0 for an object with no recorded change, so every id has a counter.
    objectCounters.push_back(counters[r.id]);
    if (includeData == 0) continue;
    CPropertySetPtr entry = CPropertySet::Create();
    PutObject(*entry, r, true);
    // Published objects also carry their tree placement, icon and type.
    if (table == kTablePublished) PutPubFields(*entry, r);
    entry->SetUInt32("Counter", counters[r.id]);
    entry->SetUInt32("Priority", priorities[r.id]);
    cache->SetPropertySet(CacheEntryName(r.id).c_str(), entry);
  }
  // "ID" and "Counter" are parallel lists in record order: the i-th counter belongs to the i-th
  // id.
  PutNumberList(Reply(), "ID", ids);
  PutNumberList(Reply(), "Counter", objectCounters);
  // Full objects go in "Data" only when "IncludeData" is nonzero; each is keyed by CacheEntryName
  // of its id.
  if (includeData != 0) Reply().SetPropertySet("Data", cache);
}

}  // namespace qzsettd
