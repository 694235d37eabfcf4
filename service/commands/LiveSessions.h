// The administrators logged on now: one entry per live session, kept in
// memory (it starts empty with every run and never reaches the file), so
// that a logon needs nothing of the store.
//
// Thread-safe: its own lock guards the list.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

class LiveSessions {
 public:
  LiveSessions() = default;
  LiveSessions(const LiveSessions &) = delete;
  LiveSessions &operator=(const LiveSessions &) = delete;

  void Put(const AdminSessionEntry &entry);
  void Remove(uint32_t sessId);
  // Site 0 lists every site; in session-id order.
  std::vector<AdminSessionEntry> List(uint32_t siteId) const;
  // Live sessions of the given accounts (by id, or by lower-case name).
  std::vector<uint32_t> SessionsOf(const std::vector<uint32_t> &userIds,
                                   const std::vector<std::string> &lowerNames) const;

 private:
  mutable std::mutex m_mutex;
  std::map<uint32_t, AdminSessionEntry> m_sessions;  // by session id; guarded by m_mutex
};

}  // namespace qzsettd
