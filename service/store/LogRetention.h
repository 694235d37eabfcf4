// How long the change log and the message log keep their entries, and the
// bounded deletes that enforce it. Pruning runs off the request path, a
// small chunk per transaction, so writers wait at most for one chunk.
//
// Not thread-safe: the caller serialises use of the store.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "store/SqliteDb.h"

namespace qzsettd {

// 0 lifts a limit.
struct LogLimits {
  uint32_t entries = 0;  // the newest this many (by id) stay
  uint32_t days = 0;     // entries older than this many days go, oldest (by id) first
};

struct LogRetention {
  LogLimits changeLog{100000, 90};
  LogLimits messages{10000, 90};
  // How often the service looks for entries past the limits.
  std::chrono::milliseconds interval{std::chrono::seconds(60)};
};

// Rows deleted per transaction.
constexpr size_t kPruneChunk = 500;

// A log kept in one table with an id and a time column ("id", "time"),
// and, for messages, the rows that belong to each entry elsewhere.
struct LogTable {
  const char *table;
  const char *dependentTable = nullptr;   // rows to delete with their entry
  const char *dependentColumn = nullptr;  // its column holding the entry's id
};

constexpr LogTable kChangeLogTable{"changelog"};
constexpr LogTable kMessageLogTable{"messages", "message_recipients", "msg"};

// Deletes at most `chunk` of the oldest entries past the limits (by count,
// then by age); `removed` says how many. More may remain when removed is
// `chunk`. Names come from the constants above, never from requests.
bool PruneLog(SqliteDb &db, const LogTable &log, const LogLimits &limits, uint32_t now,
              size_t chunk, size_t &removed);

}  // namespace qzsettd
