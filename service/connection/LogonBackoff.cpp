/*
 * Keeps failure records in two tables, one keyed by source address and one by lower-cased user
 * name, and for each user the addresses that have logged on. Check reads the address record first
 * and reads the user record only when the address is not one of that user's known addresses.
 * Failed bumps both records, and Succeeded erases both and remembers the address. Every public
 * call holds the one mutex.
 */
#include "connection/LogonBackoff.h"

#include <algorithm>
#include <cctype>

namespace qzsettd {
namespace {

// Account names compare without regard to ASCII case, as logons do.
std::string Lower(const std::string &name) {
  std::string out = name;
  for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool LogonBackoff::Blocked(std::map<std::string, Record> &table, const std::string &key,
                           Clock::time_point now, std::chrono::milliseconds &wait) {
  auto it = table.find(key);
  if (it == table.end() || it->second.until <= now) return false;
  wait = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.until - now);
  // duration_cast truncates, so 0.4 ms left would read as 0; reporting 1 ms means a blocked
  // verdict never carries a zero wait.
  if (wait.count() == 0) wait = std::chrono::milliseconds(1);
  return true;
}

LogonBackoff::Verdict LogonBackoff::Check(const std::string &user, const std::string &address,
                                          Clock::time_point now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Verdict verdict;
  // An address hold applies even to a user logging on from one of that user's known addresses.
  if (Blocked(m_addresses, address, now, verdict.wait)) {
    verdict.holder = Holder::kAddress;
    return verdict;
  }
  const std::string name = Lower(user);
  auto known = m_known.find(name);
  const bool trusted = known != m_known.end() && known->second.count(address) != 0;
  if (!trusted && Blocked(m_users, name, now, verdict.wait)) verdict.holder = Holder::kUser;
  return verdict;
}

void LogonBackoff::Prune(std::map<std::string, Record> &table, Clock::time_point now) {
  // Runs only when the table is full, and first drops records that have been quiet longer than
  // forgetAfter and have no open window.
  if (table.size() < kMaxRecords) return;
  for (auto it = table.begin(); it != table.end();) {
    if (now - it->second.last > m_settings.forgetAfter && it->second.until <= now)
      it = table.erase(it);
    else
      ++it;
  }
  // Then evicts the records with the oldest last failure until there is room for one more.
  while (table.size() >= kMaxRecords) {
    auto oldest = std::min_element(table.begin(), table.end(), [](const auto &a, const auto &b) {
      return a.second.last < b.second.last;
    });
    table.erase(oldest);
  }
}

std::chrono::milliseconds LogonBackoff::Bump(std::map<std::string, Record> &table,
                                             const std::string &key, uint32_t freeFailures,
                                             Clock::time_point now, uint32_t &failures) {
  auto it = table.find(key);
  if (it == table.end()) {
    // Pruning before the insert keeps the table at kMaxRecords entries at most.
    Prune(table, now);
    it = table.emplace(key, Record()).first;
  }
  Record &r = it->second;
  if (r.failures != 0 && now - r.last > m_settings.forgetAfter) r.failures = 0;
  ++r.failures;
  r.last = now;
  failures = r.failures;
  if (r.failures <= freeFailures) return std::chrono::milliseconds(0);
  // The first window for the first failure over the allowance, doubling,
  // up to the ceiling.
  const uint32_t doublings = std::min<uint32_t>(r.failures - freeFailures - 1, 30);
  // With 10 free failures and a first window of 1000 ms, the 11th failure opens 1 s, the 12th 2 s,
  // and the 17th would open 64 s but is capped at 60 s. Capping doublings at 30 keeps the shift
  // within int64.
  std::chrono::milliseconds window = m_settings.firstWindow * (int64_t(1) << doublings);
  window = std::min<std::chrono::milliseconds>(window, m_settings.maxWindow);
  r.until = now + window;
  return window;
}

LogonBackoff::Penalty LogonBackoff::Failed(const std::string &user, const std::string &address,
                                           Clock::time_point now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Penalty penalty;
  penalty.addressWindow =
      Bump(m_addresses, address, m_settings.freePerAddress, now, penalty.addressFailures);
  penalty.userWindow =
      Bump(m_users, Lower(user), m_settings.freePerUser, now, penalty.userFailures);
  return penalty;
}

void LogonBackoff::Succeeded(const std::string &user, const std::string &address) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string name = Lower(user);
  m_addresses.erase(address);
  m_users.erase(name);
  // Only real accounts get here, so the table stays as small as the
  // accounts file.
  std::set<std::string> &known = m_known[name];
  // Once 16 addresses are stored, further ones are not remembered, so logons from them still face
  // a user hold.
  if (known.size() < kMaxKnownAddresses) known.insert(address);
}

}  // namespace qzsettd
