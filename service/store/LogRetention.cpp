#include "store/LogRetention.h"

#include <string>

namespace qzsettd {
namespace {

// Deletes the entries `pick` selects (a SELECT of ids with ?1 as its bound
// and ?2 as its LIMIT), their dependent rows first.
bool DeletePicked(SqliteDb &db, const LogTable &log, const std::string &pick, int64_t bound,
                  size_t chunk, size_t &removed) {
  if (log.dependentTable) {
    SqliteStatement dependents(db, (std::string("DELETE FROM ") + log.dependentTable + " WHERE " +
                                    log.dependentColumn + " IN (" + pick + ")")
                                       .c_str());
    dependents.Bind(1, bound).Bind(2, int64_t(chunk));
    if (!dependents.Run()) return false;
  }
  SqliteStatement entries(
      db, (std::string("DELETE FROM ") + log.table + " WHERE id IN (" + pick + ")").c_str());
  entries.Bind(1, bound).Bind(2, int64_t(chunk));
  if (!entries.Run()) return false;
  removed += size_t(sqlite3_changes(db.Get()));
  return true;
}

}  // namespace

bool PruneLog(SqliteDb &db, const LogTable &log, const LogLimits &limits, uint32_t now,
              size_t chunk, size_t &removed) {
  removed = 0;
  const std::string table = log.table;
  if (limits.entries != 0) {
    SqliteStatement newest(db, ("SELECT COALESCE(MAX(id), 0) FROM " + table).c_str());
    if (!newest.Step()) return false;
    const int64_t cut = newest.Int(0) - int64_t(limits.entries);
    if (cut > 0 &&
        !DeletePicked(db, log, "SELECT id FROM " + table + " WHERE id <= ?1 ORDER BY id LIMIT ?2",
                      cut, chunk, removed))
      return false;
  }
  if (limits.days != 0 && removed < chunk) {
    const int64_t before = int64_t(now) - int64_t(limits.days) * 86400;
    // Among the oldest entries (by id, which follows time): those past the
    // age. No index of times to keep up on every write, and no scan beyond
    // one chunk when nothing is old enough.
    if (!DeletePicked(db, log,
                      "SELECT id FROM (SELECT id, time FROM " + table +
                          " ORDER BY id LIMIT ?2)"
                          " WHERE time < ?1",
                      before, chunk - removed, removed))
      return false;
  }
  return true;
}

}  // namespace qzsettd
