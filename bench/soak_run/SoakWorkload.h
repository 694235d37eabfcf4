// The soak's load: what each session writes (versions of objects whose
// data carries its own checksum, and pairs of batch values), the ledger of
// what each session was told, and the sessions that run the mixed
// operations through the exported C interface.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "qzsett.h"
#include "qzsett/Codes.h"
#include "qzsett/Tables.h"

namespace qzsoak {

using Clock = std::chrono::steady_clock;

// The table the soak's objects live in (terminal servers) and the table of
// its batch values; the data folder is the soak's own, so nothing else is there.
constexpr uint32_t kObjectTable = qzsett::kTableTerminalServers;
constexpr uint32_t kValueTable = qzsett::kTableSystemSettings;
// A worker keeps at most this many objects alive.
constexpr size_t kMaxLiveObjects = 24;
constexpr const char *kUser = "soak";

double SecondsSince(Clock::time_point t);

uint64_t Fnv1a(const std::string &s);
std::string ObjectName(int worker, uint32_t key);
// Version seq of an object: a payload of 200 to 8000 letters fixed by
// (name, seq), and its checksum, so that a torn or mixed write shows.
std::string Payload(const std::string &name, uint32_t seq);
std::string Hex(uint64_t v);
std::string ObjectData(const std::string &name, uint32_t seq);
// The version an object's data holds, when it is one whole version of that
// object; 0 when it is anything else.
uint32_t WholeVersion(const std::string &name, const std::string &data);

// ---- the ledger: what each session was told -----------------------------------

// One object of one session. Versions written after the last acknowledged one
// whose outcome is unknown (the call failed) may or may not have landed.
struct ObjectEntry {
  uint32_t key = 0;
  std::string name;
  uint32_t id = 0;     // known once the create was acknowledged
  uint32_t acked = 0;  // last acknowledged version; 0: creation not acknowledged
  std::vector<uint32_t> uncertain;
  bool deleted = false;  // delete acknowledged
  bool deleteUncertain = false;

  uint32_t LastWritten() const {
    uint32_t v = acked;
    for (uint32_t u : uncertain) v = std::max(v, u);
    return v;
  }
  bool Allows(uint32_t version) const {
    return version == acked ||
           std::find(uncertain.begin(), uncertain.end(), version) != uncertain.end();
  }
  // Alive as far as this session knows, and addressable.
  bool Usable() const { return acked > 0 && !deleted && !deleteUncertain; }
};

// Both values of a session's batches carry the same number.
struct BatchEntry {
  uint32_t acked = 0;
  std::vector<uint32_t> uncertain;
  uint32_t LastWritten() const {
    uint32_t v = acked;
    for (uint32_t u : uncertain) v = std::max(v, u);
    return v;
  }
  bool Allows(uint32_t n) const {
    return n == acked || std::find(uncertain.begin(), uncertain.end(), n) != uncertain.end();
  }
};

enum Op { kCreate, kUpdate, kGet, kEnum, kLock, kBatch, kDelete, kOpCount };
extern const char *const kOpNames[kOpCount];

struct OpStats {
  uint64_t attempted = 0;
  uint64_t acked = 0;
  std::vector<float> latencyMs;  // acknowledged calls only
};

struct Shared {
  std::atomic<bool> stop{false};
  std::string server;  // fixed: restarts reuse the port
  std::string password;
  std::mutex reportLock;
  std::vector<std::string> violations;  // checks that failed during the load

  void Violation(const std::string &text) {
    std::lock_guard<std::mutex> lock(reportLock);
    if (violations.size() < 100) violations.push_back(text);
  }
};

class Worker {
 public:
  Worker(int index, Shared &shared, uint32_t seed)
      : m_index(index), m_shared(shared), m_rng(seed) {}
  Worker(const Worker &) = delete;
  Worker &operator=(const Worker &) = delete;

  void Run();

  int Index() const { return m_index; }
  const std::vector<ObjectEntry> &Objects() const { return m_objects; }
  const BatchEntry &Batches() const { return m_batches; }
  const OpStats &Stats(Op op) const { return m_stats[op]; }
  uint64_t Failures() const { return m_failures; }
  uint64_t Reconnects() const { return m_reconnects; }
  double LongestOutage() const { return m_longestOutage; }
  uint64_t Notifications() const { return m_notifications; }
  const std::map<int, uint64_t> &ErrorCodes() const { return m_errorCodes; }
  std::string KeyA() const { return "SoakA_" + std::to_string(m_index); }
  std::string KeyB() const { return "SoakB_" + std::to_string(m_index); }

 private:
  static void OnNotify(void *self, uint32_t, uint32_t, uint32_t, uint32_t) {
    ++static_cast<Worker *>(self)->m_notifications;
  }

  // Drops the session and logs on again, retrying until it works or the run ends.
  bool Reconnect();
  Op PickOp();
  ObjectEntry &PickUsable();
  bool RunOp(Op op);
  bool Create();
  bool Update(ObjectEntry &o);
  bool Get(ObjectEntry &o);
  bool Enumerate();
  bool LockUnlock(ObjectEntry &o);
  bool Batch();
  bool Delete(ObjectEntry &o);

  const int m_index;
  Shared &m_shared;
  std::mt19937 m_rng;
  ApiSession *m_session = nullptr;
  uint32_t m_nextKey = 1;
  std::vector<ObjectEntry> m_objects;
  BatchEntry m_batches;
  OpStats m_stats[kOpCount];
  uint64_t m_failures = 0;
  uint64_t m_reconnects = 0;
  double m_longestOutage = 0;
  std::atomic<uint64_t> m_notifications{0};
  std::map<int, uint64_t> m_errorCodes;
};

}  // namespace qzsoak
