// The administrators logged on now: one row per live session, kept in a
// temporary table of the store's connection, so it is empty at every start
// and never reaches the file.
//
// Not thread-safe: the command processor serialises every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/SqliteDb.h"

namespace qzsettd {

constexpr uint32_t kAdminSessionLoggedOn = 1;

struct AdminSessionEntry {
  uint32_t sessId = 0;
  uint32_t userId = 0;
  std::string user;
  uint32_t siteId = 0;
  uint32_t backupId = 0;
  uint64_t time = 0;  // logon, seconds since 1970
  uint32_t ip = 0;    // IPv4 address as a number (127.0.0.1 is 0x7F000001); 0 when unknown
  uint32_t state = kAdminSessionLoggedOn;
  std::string computerName;
};

class AdminSessionStore {
 public:
  explicit AdminSessionStore(SqliteDb &db) : m_db(db) {}
  AdminSessionStore(const AdminSessionStore &) = delete;
  AdminSessionStore &operator=(const AdminSessionStore &) = delete;

  bool Install();
  bool Put(const AdminSessionEntry &entry);
  bool Remove(uint32_t sessId);
  // Site 0 lists every site; in session-id order.
  bool List(uint32_t siteId, std::vector<AdminSessionEntry> &out);
  // Live sessions of the given accounts (by id, or by lower-case name).
  bool SessionsOf(const std::vector<uint32_t> &userIds, const std::vector<std::string> &lowerNames,
                  std::vector<uint32_t> &sessIds);

 private:
  SqliteDb &m_db;
};

}  // namespace qzsettd
