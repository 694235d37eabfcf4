// The one id space of the store: objects of every table (devices and
// administrators among them), objects per site and icons take their ids
// from one sequence kept in the store, so an id names one thing and is
// never handed out again, even after its object is deleted.
//
// Not thread-safe: used by the store's one writing connection.
#pragma once

#include <cstdint>

#include "store/SqliteDb.h"

namespace qzsettd {

// After the tables that hold ids exist. A store of an earlier version, which
// numbered each table on its own, starts the sequence above its highest id.
bool InstallIdSequence(SqliteDb &db);
// The next id; false when the store fails or the id space is used up.
bool NewId(SqliteDb &db, uint32_t &id);
// A caller chose `id` (a wanted id, an import): later new ids come above it.
bool KeepIdsAbove(SqliteDb &db, uint32_t id);

}  // namespace qzsettd
