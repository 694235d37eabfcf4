// The change log: one entry for every create, update and delete of a
// stored object (objects by table, icons, objects per site). Triggers write
// the entry in the statement that makes the change, so an entry exists
// exactly when its change does, whichever command made it. The same
// triggers count the changes of each table and of each object.
//
// Not thread-safe: the command processor serialises every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/SqliteDb.h"

namespace qzsettd {

struct ChangeEntry {
  uint32_t id = 0;
  uint32_t siteId = 0;
  uint32_t action = 0;  // 1 created, 2 updated, 3 deleted (the notifications' "Action")
  uint32_t sessId = 0;
  std::string user;
  uint32_t table = 0;
  uint32_t key = 0;  // the object's id
  uint32_t time = 0;
  std::string name;
  std::string data;      // before the change; empty for a create
  std::string nextData;  // after the change; empty for a delete
};

class ChangeLogStore {
 public:
  explicit ChangeLogStore(SqliteDb &db) : m_db(db) {}
  ChangeLogStore(const ChangeLogStore &) = delete;
  ChangeLogStore &operator=(const ChangeLogStore &) = delete;

  // After the tables it watches exist: the log tables (kept in the file)
  // and the triggers (per connection, so only this service writes entries).
  bool Install();

  // The session and user that the changes of the following statements are
  // recorded for.
  void SetActor(uint32_t sessId, const std::string &user);

  // Entries after `lastId` in id order: at most `count`, and once their
  // texts pass `byteBudget` no further ones (the first always comes).
  bool Page(uint32_t lastId, uint32_t count, size_t byteBudget, std::vector<ChangeEntry> &out);
  // False with `found` false when there is no such entry.
  bool Get(uint32_t id, ChangeEntry &out, bool &found);

  // Every change recorded so far (the counters, which pruning leaves), and
  // the time of the newest entry still in the log (0 when it is empty).
  bool Totals(uint32_t &changes, uint32_t &lastTime);

  // Changes recorded for a table, and for each object of it; 0 when none.
  bool TableCounter(uint32_t table, uint32_t &counter);
  bool ObjectCounters(uint32_t table, std::map<uint32_t, uint32_t> &out);

  struct Actor {
    uint32_t sessId = 0;
    std::string user;
  };

 private:
  SqliteDb &m_db;
  Actor m_actor;
};

}  // namespace qzsettd
