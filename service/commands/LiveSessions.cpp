/*
 * Implements the live-session table as a map keyed by session id. Every method holds m_mutex for
 * its whole body, so callers receive copies or ids that were taken under the lock.
 */
#include "commands/LiveSessions.h"

#include <algorithm>

#include "store/MessageStore.h"

namespace qzsettd {

void LiveSessions::Put(const AdminSessionEntry &entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A session id that is already present is overwritten with the new entry.
  m_sessions[entry.sessId] = entry;
}

void LiveSessions::Remove(uint32_t sessId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sessions.erase(sessId);
}

std::vector<AdminSessionEntry> LiveSessions::List(uint32_t siteId) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<AdminSessionEntry> out;
  for (const auto &[id, entry] : m_sessions)
    if (siteId == 0 || entry.siteId == siteId) out.push_back(entry);
  return out;
}

std::vector<uint32_t> LiveSessions::SessionsOf(const std::vector<uint32_t> &userIds,
                                               const std::vector<std::string> &lowerNames) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<uint32_t> out;
  // A session matches if its user id is listed, or if its name after LowerAscii equals one of
  // lowerNames. The given names are compared as they are.
  for (const auto &[id, entry] : m_sessions)
    if (std::find(userIds.begin(), userIds.end(), entry.userId) != userIds.end() ||
        std::find(lowerNames.begin(), lowerNames.end(), LowerAscii(entry.user)) != lowerNames.end())
      out.push_back(id);
  return out;
}

}  // namespace qzsettd
