/*
 * Keeps each account's administrator rights, taken from the administrator objects in the store.
 * ScanAdministrators decodes every object into a map keyed by lower-cased name. RightsOf and
 * HasFullAdministrator answer from such a map, while FindAdministratorObject returns the raw
 * record instead. RightsBook caches one map under its mutex. It rebuilds the map only when the
 * table's change counter, read on every Lookup, differs from the one it last saw.
 */
#include "rights/RightsBook.h"

#include "store/CatalogueStore.h"
#include "store/MessageStore.h"

namespace qzsettd {

bool ScanAdministrators(SettStore &store, AdministratorMap &out) {
  out.clear();
  std::vector<ObjectRecord> records;
  if (!store.ListObjects(kTableAdmins, 0, records)) return false;
  for (const ObjectRecord &record : records) {  // in id order
    std::string name;
    AdminRights rights;
    // Objects whose data does not decode, or that carry no name, are left out rather than failing
    // the whole scan.
    if (!ReadAdminRights(record.data, name, rights) || name.empty()) continue;
    out.emplace(LowerAscii(name), rights);  // keeps the first
  }
  return true;
}

AdminRights RightsOf(const AdministratorMap &administrators, const std::string &account) {
  const auto found = administrators.find(LowerAscii(account));
  // The account is lower-cased the same way the keys were, so the lookup ignores ASCII case; an
  // account with no object gets a default-constructed AdminRights.
  return found == administrators.end() ? AdminRights() : found->second;
}

bool HasFullAdministrator(const AdministratorMap &administrators,
                          const std::vector<std::string> &accounts) {
  for (const std::string &account : accounts)
    if (RightsOf(administrators, account).IsFullAdministrator()) return true;
  return false;
}

bool FindAdministratorObject(SettStore &store, const std::string &account, ObjectRecord &out,
                             bool &found) {
  found = false;
  std::vector<ObjectRecord> records;
  if (!store.ListObjects(kTableAdmins, 0, records)) return false;
  const std::string wanted = LowerAscii(account);
  for (ObjectRecord &record : records) {
    std::string name;
    AdminRights rights;
    if (!ReadAdminRights(record.data, name, rights) || LowerAscii(name) != wanted) continue;
    out = std::move(record);
    found = true;
    return true;
  }
  return true;
}

bool AdministratorsCounter(SettStore &store, uint32_t &counter) {
  return store.Catalogue().changeLog.TableCounter(kTableAdmins, counter);
}

bool RightsBook::Lookup(SettStore &store, const std::string &account, AdminRights &out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  uint32_t counter = 0;
  if (!AdministratorsCounter(store, counter)) return false;
  if (!m_loaded || counter != m_counter) {
    AdministratorMap fresh;
    // The fresh map is built apart and swapped in only on success, so a failed scan keeps the old
    // map, counter and m_loaded, and the next call tries again.
    if (!ScanAdministrators(store, fresh)) return false;
    m_byName.swap(fresh);
    m_counter = counter;
    m_loaded = true;
  }
  out = RightsOf(m_byName, account);
  return true;
}

}  // namespace qzsettd
