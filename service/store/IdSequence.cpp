#include "store/IdSequence.h"

namespace qzsettd {
namespace {

// 0 means "no id" and 0xFFFFFFFF "choose one" in requests.
constexpr int64_t kLastUsableId = 0xFFFFFFFE;

}  // namespace

bool InstallIdSequence(SqliteDb &db) {
  // The start is computed only when the row is missing: each MAX is one
  // step down an index.
  return db.Exec(R"sql(
CREATE TABLE IF NOT EXISTS id_sequence (
  one INTEGER PRIMARY KEY CHECK (one = 1), last INTEGER NOT NULL);
INSERT INTO id_sequence (one, last)
  SELECT 1, MAX((SELECT COALESCE(MAX(id), 0) FROM objects),
                (SELECT COALESCE(MAX(id), 0) FROM site_objects),
                (SELECT COALESCE(MAX(id), 0) FROM icons))
  WHERE NOT EXISTS (SELECT 1 FROM id_sequence);
)sql");
}

bool NewId(SqliteDb &db, uint32_t &id) {
  SqliteStatement st(db, "UPDATE id_sequence SET last = last + 1 WHERE last < ?1 RETURNING last");
  st.Bind(1, kLastUsableId);
  if (!st.Step()) return false;  // no row: used up
  id = st.U32(0);
  st.Step();  // to the end of the statement
  return st.Done();
}

bool KeepIdsAbove(SqliteDb &db, uint32_t id) {
  SqliteStatement st(db, "UPDATE id_sequence SET last = ?1 WHERE last < ?1");
  st.Bind(1, id);
  return st.Run();
}

}  // namespace qzsettd
