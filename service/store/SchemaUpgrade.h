// Bringing a store written by an earlier version of the service up to the
// current layout: tables are created if missing, columns added if missing.
#pragma once

#include "store/SqliteDb.h"

namespace qzsettd {

// Adds `column` with its declaration (type, NOT NULL and DEFAULT) to
// `table` unless the table has it already. Names are fixed by the caller,
// never taken from requests.
bool AddColumnIfMissing(SqliteDb &db, const char *table, const char *column,
                        const char *declaration);

}  // namespace qzsettd
