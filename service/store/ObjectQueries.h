// Lookups over the stored objects that the catalogue commands need beyond
// the store's own, and the objects' priority: their order within a table
// and site, 1 first. A new object comes last; an object from a store of an
// earlier version has priority 0 until its table and site are reordered.
//
// Not thread-safe: the command processor serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/SettStore.h"

namespace qzsettd {

struct PriorityEntry {
  uint32_t id = 0;
  uint32_t priority = 0;
};

class ObjectQueries {
 public:
  explicit ObjectQueries(SqliteDb &db) : m_db(db) {}
  ObjectQueries(const ObjectQueries &) = delete;
  ObjectQueries &operator=(const ObjectQueries &) = delete;

  bool Install();

  // The tables that hold an object with this id, in table order.
  bool TablesWithId(uint32_t id, std::vector<uint32_t> &tables);
  // Exact name; site 0 matches every site; the lowest id wins.
  StoreStatus FindByName(uint32_t table, const std::string &name, uint32_t siteId, uint32_t &id);

  // Each object's priority in a table (0: none yet).
  bool Priorities(uint32_t table, std::map<uint32_t, uint32_t> &out);
  // The objects of a table and site in priority order; those without a
  // priority follow in id order.
  bool PriorityOrder(uint32_t table, uint32_t siteId, std::vector<PriorityEntry> &out);
  // Renumbering that keeps the order: not a change of the object.
  bool SetPriority(uint32_t table, uint32_t id, uint32_t priority);
  // A new place in the order, made by an administrator: recorded as a
  // change with its last-modified audit.
  bool MovePriority(uint32_t table, uint32_t id, uint32_t priority, const std::string &admin,
                    uint32_t time);

 private:
  SqliteDb &m_db;
};

}  // namespace qzsettd
