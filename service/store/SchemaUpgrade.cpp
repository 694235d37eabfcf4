/*
 * Adds a missing column to an existing table and leaves the table alone when the column is already
 * there.
 */
#include "store/SchemaUpgrade.h"

#include <string>

namespace qzsettd {

bool AddColumnIfMissing(SqliteDb &db, const char *table, const char *column,
                        const char *declaration) {
  SqliteStatement columns(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
  columns.Bind(1, table).Bind(2, column);
  if (columns.Step()) return true;
  if (!columns.Done()) return false;
  // Identifiers cannot be bound as parameters, so this statement is built as text.
  const std::string sql =
      std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + declaration;
  return db.Exec(sql.c_str());
}

}  // namespace qzsettd
