/*
 * Compares two snapshots of the store's content and returns the change notifications between them.
 * Objects are matched by table and id and compared field by field. Icons are matched by id and
 * compared by MD5. Single values are matched by table, site and key, and any difference is
 * reported as one update per table and site, with id 0. If the list grows past maxDetailed, it is
 * replaced by one update per table and site touched.
 */
#include "commands/ContentChanges.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace qzsettd {
namespace {

using Key = std::pair<uint32_t, uint32_t>;  // table, id

// The compared fields are tied into one tuple of references, so a single != compares all of them.
// Table and id are left out because they form the key. A field missing from this list never
// produces an update.
auto Fields(const ObjectRecord &r) {
  return std::tie(r.siteId, r.flags, r.name, r.data, r.adminCreate, r.adminLastMod, r.timeCreate,
                  r.timeLastMod, r.parentId, r.previous, r.iconId, r.pubType, r.sid);
}

auto Fields(const ValueRecord &v) { return std::tie(v.type, v.number, v.text); }

void Add(std::vector<ObjectChange> &out, uint32_t action, uint32_t site, uint32_t table,
         uint32_t id) {
  out.push_back(ObjectChange{action, site, table, id});
}

}  // namespace

std::vector<ObjectChange> ContentChanges(const StoreContent &before, const StoreContent &after,
                                         size_t maxDetailed) {
  std::vector<ObjectChange> changes;
  std::map<Key, const ObjectRecord *> old;
  // If the before content holds the same table and id twice, the later record wins the map slot.
  for (const ObjectRecord &r : before.objects) old[{r.table, r.id}] = &r;
  for (const ObjectRecord &r : after.objects) {
    auto it = old.find({r.table, r.id});
    if (it == old.end()) {
      Add(changes, kActionCreated, r.siteId, r.table, r.id);
      continue;
    }
    // Erasing each matched entry leaves in old only the objects missing from after, and the loop
    // below reports those as deletions using their old site.
    if (Fields(*it->second) != Fields(r)) Add(changes, kActionUpdated, r.siteId, r.table, r.id);
    old.erase(it);
  }
  for (const auto &gone : old)
    Add(changes, kActionDeleted, gone.second->siteId, gone.first.first, gone.first.second);

  std::map<uint32_t, std::string> oldIcons;
  for (const IconRecord &icon : before.icons) oldIcons[icon.id] = icon.md5;
  for (const IconRecord &icon : after.icons) {
    auto it = oldIcons.find(icon.id);
    if (it == oldIcons.end())
      Add(changes, kActionCreated, 0, kTableIcons, icon.id);
    else if (it->second != icon.md5)
      Add(changes, kActionUpdated, 0, kTableIcons, icon.id);
    // Icons have no site, so each icon change is reported with site 0.
    if (it != oldIcons.end()) oldIcons.erase(it);
  }
  for (const auto &gone : oldIcons) Add(changes, kActionDeleted, 0, kTableIcons, gone.first);

  // Values have no id: a changed value announces its table and site.
  using ValueKey = std::tuple<uint32_t, uint32_t, std::string>;
  std::map<ValueKey, const ValueRecord *> oldValues;
  for (const ValueRecord &v : before.values) oldValues[{v.table, v.siteId, v.key}] = &v;
  std::set<Key> valueTables;  // table, site
  for (const ValueRecord &v : after.values) {
    auto it = oldValues.find({v.table, v.siteId, v.key});
    // A value that is new or has different type, number or text marks its table and site. The set
    // merges duplicates, so three changed keys in table 5, site 2 give a single update (site 2,
    // table 5, id 0).
    if (it == oldValues.end() || Fields(*it->second) != Fields(v))
      valueTables.insert({v.table, v.siteId});
    if (it != oldValues.end()) oldValues.erase(it);
  }
  for (const auto &gone : oldValues)
    valueTables.insert({std::get<0>(gone.first), std::get<1>(gone.first)});
  for (const Key &k : valueTables) Add(changes, kActionUpdated, k.second, k.first, 0);

  // Exactly maxDetailed changes still come back in detail. Example with maxDetailed 2: create
  // (table 3, site 1, id 7), update (table 3, site 1, id 8) and delete (table 4, site 0, id 2)
  // make 3 changes. They become two updates with id 0: (table 3, site 1) and (table 4, site 0).
  // The kind of each action is lost.
  if (changes.size() <= maxDetailed) return changes;
  std::set<Key> tables;  // table, site
  for (const ObjectChange &c : changes) tables.insert({c.table, c.siteId});
  changes.clear();
  for (const Key &k : tables) Add(changes, kActionUpdated, k.second, k.first, 0);
  return changes;
}

}  // namespace qzsettd
