// Soak and fault run against a real qzsettd, over the exported C interface
// only: N sessions do mixed operations for T seconds on loopback while the
// service is killed with SIGKILL and restarted in the middle. When the time
// is up the service is killed once more and restarted, and a fresh session
// checks that every acknowledged write is there and whole, and that nothing
// is there that was never written or only half written.
//
// The program owns the service: it starts it in a throwaway data folder,
// kills it, restarts it on the same port, and stops it on every way out (the
// service also ends with this program, when its standard input closes). It
// stops by itself after T seconds, on SIGINT or SIGTERM, or at a hard
// deadline when the sessions do not finish.
//
// Exit status: 0 every check passed, 1 a check failed, 2 bad usage, 3 the
// run could not be carried out (service did not start, no logon, ...).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/QzsettdProcess.h"
#include "qzsett.h"

namespace {

using Clock = std::chrono::steady_clock;

// The table the soak's objects live in (terminal servers) and the table of
// its batch values; the data folder is the soak's own, so nothing else is there.
constexpr uint32_t kObjectTable = 1;
constexpr uint32_t kValueTable = 26;
// qzsettd's error code for a missing object or value.
constexpr int kServiceNotFound = 5;
// A worker keeps at most this many objects alive.
constexpr size_t kMaxLiveObjects = 24;
// How long the sessions may overrun T before the run is given up.
constexpr int kOverrunSeconds = 120;
constexpr const char *kUser = "soak";

volatile sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

struct Options {
  std::string qzsettd;
  int sessions = 4;
  int seconds = 30;
  int kills = 1;
  bool keep = false;
  uint32_t seed = 1;
  std::vector<std::string> serviceArgs;  // passed on to qzsettd
};

const char kUsage[] =
    "usage: qzsett_soak --qzsettd PATH [--sessions N] [--seconds T] [--kills K] [--seed S] [--keep]\n"
    "                   [--service-arg ARG]...\n"
    "  --sessions N  concurrent sessions, 1 to 64 (default 4)\n"
    "  --seconds T   length of the mixed load, 5 to 3600 (default 30)\n"
    "  --kills K     SIGKILL and restart of qzsettd during the load, evenly spaced, 0 to 10\n"
    "                (default 1); one more always comes before the final check\n"
    "  --seed S      seed of the operation mix (default 1)\n"
    "  --keep        keep the data folder (qzsettd's store and logs) afterwards\n"
    "  --service-arg ARG  one more option for qzsettd (repeatable); --service-arg --in-memory\n"
    "                shows what the check reports when acknowledged writes are lost\n";

bool ParseInt(const char *text, int low, int high, int &out) {
  char *end = nullptr;
  errno = 0;
  const long v = text ? std::strtol(text, &end, 10) : 0;
  if (!text || !*text || *end || errno || v < low || v > high) return false;
  out = int(v);
  return true;
}

bool ParseOptions(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    int n = 0;
    if (a == "--qzsettd" && v) {
      o.qzsettd = v;
      ++i;
    } else if (a == "--sessions" && ParseInt(v, 1, 64, o.sessions)) {
      ++i;
    } else if (a == "--seconds" && ParseInt(v, 5, 3600, o.seconds)) {
      ++i;
    } else if (a == "--kills" && ParseInt(v, 0, 10, o.kills)) {
      ++i;
    } else if (a == "--seed" && ParseInt(v, 0, INT32_MAX, n)) {
      o.seed = uint32_t(n);
      ++i;
    } else if (a == "--service-arg" && v) {
      o.serviceArgs.push_back(v);
      ++i;
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      return false;
    }
  }
  return !o.qzsettd.empty();
}

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Sleeps in small steps so that a signal cuts it short; false when interrupted.
bool SleepUntil(Clock::time_point t) {
  while (Clock::now() < t) {
    if (g_interrupted) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(t - Clock::now(), std::chrono::milliseconds(50)));
  }
  return !g_interrupted;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Tail(const std::string &text, size_t lines) {
  size_t pos = text.size();
  while (lines-- > 0 && pos > 0) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) return text;
  }
  return text.substr(pos + 1);
}

// ---- the service -------------------------------------------------------------

// One qzsettd at a time: first a throwaway one (--ephemeral, its folder
// inside the soak's own), killed and restarted on the same data folder and
// port. Each start waits for the line it prints once it accepts connections.
class Service {
 public:
  Service(std::string binary, std::string dir, std::vector<std::string> extraArgs)
      : m_binary(std::move(binary)), m_dir(std::move(dir)), m_extraArgs(std::move(extraArgs)) {}
  Service(const Service &) = delete;
  Service &operator=(const Service &) = delete;

  // The first start makes the data folder and the soak's account (low
  // PBKDF2 cost: sessions log on again after every restart) on a free port;
  // later ones reopen that folder on the same port.
  bool Start(std::string &error) {
    std::vector<std::string> args;
    if (m_ready.data.empty()) {
      args = {"--ephemeral", "--user", kUser, "--iterations", "1000"};
    } else {
      args = {"--listen", m_ready.server, "--data", m_ready.data};
    }
    args.push_back("--quiet");
    args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
    qztest::QzsettdProcess::Settings settings;
    settings.logFile = m_dir + "/qzsettd.log";
    settings.env["TMPDIR"] = m_dir;
    const auto started = Clock::now();
    if (!m_process.Start(m_binary, args, settings, error)) {
      error += "\n" + Tail(ReadFile(settings.logFile), 10);
      return false;
    }
    m_startSeconds = SecondsSince(started);
    if (m_ready.data.empty()) {
      m_ready = m_process.Ready();
    } else if (m_process.Ready().pin != m_ready.pin) {
      error = "another certificate pin after the restart";
      return false;
    }
    return true;
  }

  void Kill() { m_process.Kill(); }
  // SIGTERM, then SIGKILL when it has not ended within 10 s.
  void Stop() { m_process.Stop(10000); }

  // What the first start printed: server, user, password, pin, registry file.
  const qztest::QzsettdReady &Ready() const { return m_ready; }
  double StartSeconds() const { return m_startSeconds; }

 private:
  std::string m_binary;
  std::string m_dir;
  std::vector<std::string> m_extraArgs;
  qztest::QzsettdProcess m_process;
  qztest::QzsettdReady m_ready;
  double m_startSeconds = 0;
};

// ---- what the sessions write -------------------------------------------------

uint64_t Fnv1a(const std::string &s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string ObjectName(int worker, uint32_t key) {
  return "soak-w" + std::to_string(worker) + "-o" + std::to_string(key);
}

// Version seq of an object: a payload of 200 to 8000 letters fixed by
// (name, seq), and its checksum, so that a torn or mixed write shows.
std::string Payload(const std::string &name, uint32_t seq) {
  std::mt19937 rng(uint32_t(Fnv1a(name) * 31 + seq));
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string p(200 + rng() % 7800, '\0');
  for (char &c : p) c = kLetters[rng() % 62];
  return p;
}

std::string Hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string ObjectData(const std::string &name, uint32_t seq) {
  const std::string payload = Payload(name, seq);
  return "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><Owner dt:dt=\"string\">" + name +
         "</Owner><Payload dt:dt=\"string\">" + payload + "</Payload><Seq dt:dt=\"ui4\">" +
         std::to_string(seq) + "</Seq><Sum dt:dt=\"string\">" + Hex(Fnv1a(payload)) + "</Sum></RootXML>";
}

// Text of the first element named tag (our values need no unescaping).
bool ElementText(const std::string &xml, const std::string &tag, std::string &out) {
  const size_t open = xml.find("<" + tag);
  if (open == std::string::npos) return false;
  const size_t start = xml.find('>', open);
  if (start == std::string::npos || xml[start - 1] == '/') return false;
  const size_t end = xml.find("</" + tag + ">", start);
  if (end == std::string::npos) return false;
  out = xml.substr(start + 1, end - start - 1);
  return true;
}

// The version an object's data holds, when it is one whole version of that
// object; 0 when it is anything else.
uint32_t WholeVersion(const std::string &name, const std::string &data) {
  std::string owner, payload, seqText, sum;
  if (!ElementText(data, "Owner", owner) || !ElementText(data, "Payload", payload) ||
      !ElementText(data, "Seq", seqText) || !ElementText(data, "Sum", sum) || owner != name)
    return 0;
  const uint32_t seq = uint32_t(std::strtoul(seqText.c_str(), nullptr, 10));
  if (seq == 0 || payload != Payload(name, seq) || sum != Hex(Fnv1a(payload))) return 0;
  return seq;
}

// ---- the ledger: what each session was told -----------------------------------

// One object of one session. Versions written after the last acknowledged one
// whose outcome is unknown (the call failed) may or may not have landed.
struct ObjectEntry {
  uint32_t key = 0;
  std::string name;
  uint32_t id = 0;        // known once the create was acknowledged
  uint32_t acked = 0;     // last acknowledged version; 0: creation not acknowledged
  std::vector<uint32_t> uncertain;
  bool deleted = false;   // delete acknowledged
  bool deleteUncertain = false;

  uint32_t LastWritten() const {
    uint32_t v = acked;
    for (uint32_t u : uncertain) v = std::max(v, u);
    return v;
  }
  bool Allows(uint32_t version) const {
    return version == acked || std::find(uncertain.begin(), uncertain.end(), version) != uncertain.end();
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
const char *const kOpNames[kOpCount] = {"create", "update", "get", "enum", "lock+unlock", "batch", "delete"};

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
  Worker(int index, Shared &shared, uint32_t seed) : m_index(index), m_shared(shared), m_rng(seed) {}
  Worker(const Worker &) = delete;
  Worker &operator=(const Worker &) = delete;

  void Run() {
    if (!Reconnect()) return;
    while (!m_shared.stop) {
      const Op op = PickOp();
      const auto begin = Clock::now();
      ++m_stats[op].attempted;
      const bool ok = RunOp(op);
      if (ok) {
        ++m_stats[op].acked;
        m_stats[op].latencyMs.push_back(float(SecondsSince(begin) * 1000));
      } else {
        ++m_failures;
        int code = -1;
        if (m_session) Sett_GetErrorCode(m_session, &code);
        ++m_errorCodes[code];
        // A lost connection fails every later call: start a new session.
        if (!Reconnect()) break;
      }
    }
    if (m_session) Sett_Disconnect(m_session);
    m_session = nullptr;
  }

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
  bool Reconnect() {
    const auto lost = Clock::now();
    const bool first = m_session == nullptr && m_reconnects == 0 && m_failures == 0;
    if (m_session) Sett_Disconnect(m_session);
    m_session = nullptr;
    while (!m_shared.stop) {
      int error = 0;
      m_session = Sett_Connect(kUser, m_shared.password.c_str(), m_shared.server.c_str(), &error);
      if (m_session) {
        Sett_SetNotifyHandler(m_session, &Worker::OnNotify, this);
        if (!first) {
          ++m_reconnects;
          m_longestOutage = std::max(m_longestOutage, SecondsSince(lost));
        }
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  Op PickOp() {
    const unsigned r = m_rng() % 100;
    const size_t live = std::count_if(m_objects.begin(), m_objects.end(),
                                      [](const ObjectEntry &o) { return o.Usable(); });
    if (live == 0 || (r < 20 && live < kMaxLiveObjects)) return kCreate;
    if (r < 45) return kUpdate;
    if (r < 65) return kGet;
    if (r < 72) return kEnum;
    if (r < 80) return kLock;
    if (r < 93) return kBatch;
    return kDelete;
  }

  ObjectEntry &PickUsable() {
    std::vector<size_t> usable;
    for (size_t i = 0; i < m_objects.size(); ++i)
      if (m_objects[i].Usable()) usable.push_back(i);
    return m_objects[usable[m_rng() % usable.size()]];
  }

  bool RunOp(Op op) {
    switch (op) {
      case kCreate: return Create();
      case kUpdate: return Update(PickUsable());
      case kGet: return Get(PickUsable());
      case kEnum: return Enumerate();
      case kLock: return LockUnlock(PickUsable());
      case kBatch: return Batch();
      case kDelete: return Delete(PickUsable());
      default: return false;
    }
  }

  bool Create() {
    ObjectEntry entry;
    entry.key = m_nextKey++;
    entry.name = ObjectName(m_index, entry.key);
    const std::string data = ObjectData(entry.name, 1);
    uint32_t id = 0;
    const bool ok = Sett_CreateObj(m_session, kObjectTable, 0, entry.name.c_str(), data.c_str(), &id) == 1;
    if (ok) {
      entry.id = id;
      entry.acked = 1;
    } else {
      entry.uncertain.push_back(1);
    }
    m_objects.push_back(std::move(entry));
    return ok;
  }

  bool Update(ObjectEntry &o) {
    const uint32_t version = o.LastWritten() + 1;
    const std::string data = ObjectData(o.name, version);
    if (Sett_UpdateObj(m_session, kObjectTable, o.id, 0, o.name.c_str(), data.c_str()) != 1) {
      o.uncertain.push_back(version);
      return false;
    }
    o.acked = version;
    o.uncertain.clear();
    return true;
  }

  bool Get(ObjectEntry &o) {
    char *name = nullptr, *data = nullptr;
    uint32_t nameLength = 0, dataLength = 0;
    if (Sett_GetObj(m_session, kObjectTable, o.id, 0, 0, &name, &nameLength, &data, &dataLength) != 1)
      return false;
    const std::string gotName = name ? name : "", gotData = data ? data : "";
    Sett_FreeMem(name);
    Sett_FreeMem(data);
    const uint32_t version = WholeVersion(o.name, gotData);
    if (gotName != o.name || version == 0 || !o.Allows(version))
      m_shared.Violation(o.name + " read during the load is not a version that was written (version " +
                         std::to_string(version) + ", acknowledged " + std::to_string(o.acked) + ")");
    return true;
  }

  bool Enumerate() {
    char *xml = nullptr;
    if (Sett_EnumObjs(m_session, kObjectTable, &xml) != 1) return false;
    Sett_FreeMem(xml);
    return true;
  }

  bool LockUnlock(ObjectEntry &o) {
    return Sett_LockObj(m_session, kObjectTable, o.id) == 1 && Sett_UnlockObj(m_session, kObjectTable, o.id) == 1;
  }

  bool Batch() {
    const uint32_t n = m_batches.LastWritten() + 1;
    uint32_t handle = uint32_t(Sett_StartUpdate());
    if (handle == 0) return false;
    const std::string a = KeyA(), b = KeyB();
    Sett_AddToUpdateInt(handle, kValueTable, a.c_str(), 0, n, 0);
    Sett_AddToUpdateInt(handle, kValueTable, b.c_str(), 0, n, 0);
    const bool ok = Sett_CommitUpdate(m_session, &handle) == 1;
    if (handle != 0) Sett_DisposeUpdate(&handle);
    if (ok) {
      m_batches.acked = n;
      m_batches.uncertain.clear();
    } else {
      m_batches.uncertain.push_back(n);
    }
    return ok;
  }

  bool Delete(ObjectEntry &o) {
    const bool ok = Sett_DeleteObj(m_session, kObjectTable, o.id, 0, o.name.c_str()) == 1;
    if (ok) o.deleted = true;
    else o.deleteUncertain = true;
    return ok;
  }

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

// ---- the check after the load --------------------------------------------------

struct CheckResult {
  uint64_t objectsChecked = 0;
  uint64_t ackedWritesChecked = 0;
  uint64_t uncertainLanded = 0;
  uint64_t uncertainLost = 0;
  std::vector<std::string> violations;
  bool incomplete = false;  // a call failed: the check could not finish
};

class Checker {
 public:
  explicit Checker(ApiSession *session) : m_session(session) {}

  void Run(const std::vector<std::unique_ptr<Worker>> &workers, CheckResult &r) {
    // Everything the service holds in the table, by name.
    std::map<std::string, std::pair<uint32_t, std::string>> stored;
    std::vector<uint32_t> ids;
    if (!EnumIds(ids)) {
      r.incomplete = true;
      r.violations.push_back("the final enumeration failed");
      return;
    }
    for (uint32_t id : ids) {
      std::string name, data;
      if (GetObject(id, name, data) != Found::kYes) {
        r.incomplete = true;
        r.violations.push_back("object " + std::to_string(id) + " is enumerated but cannot be read");
        continue;
      }
      stored[name] = {id, data};
    }
    std::map<std::string, bool> known;
    for (const auto &w : workers) {
      for (const ObjectEntry &o : w->Objects()) {
        known[o.name] = true;
        CheckObject(o, stored, r);
      }
      CheckBatches(*w, r);
    }
    for (const auto &[name, record] : stored)
      if (!known.count(name)) r.violations.push_back("object " + name + " was never written by the soak");
  }

 private:
  enum class Found { kYes, kNo, kError };

  bool EnumIds(std::vector<uint32_t> &ids) {
    char *xml = nullptr;
    if (Sett_EnumObjs(m_session, kObjectTable, &xml) != 1) return false;
    const std::string text = xml ? xml : "";
    Sett_FreeMem(xml);
    for (size_t at = text.find("<ID_"); at != std::string::npos; at = text.find("<ID_", at + 1)) {
      const size_t start = text.find('>', at);
      if (start == std::string::npos) break;
      ids.push_back(uint32_t(std::strtoul(text.c_str() + start + 1, nullptr, 10)));
    }
    return true;
  }

  Found GetObject(uint32_t id, std::string &name, std::string &data) {
    char *n = nullptr, *d = nullptr;
    uint32_t nl = 0, dl = 0;
    if (Sett_GetObj(m_session, kObjectTable, id, 0, 0, &n, &nl, &d, &dl) != 1) {
      int code = 0;
      Sett_GetErrorCode(m_session, &code);
      return code == kServiceNotFound ? Found::kNo : Found::kError;
    }
    name = n ? n : "";
    data = d ? d : "";
    Sett_FreeMem(n);
    Sett_FreeMem(d);
    return Found::kYes;
  }

  Found GetValue(const std::string &key, uint32_t &value) {
    if (Sett_GetGenValue(m_session, kValueTable, key.c_str(), &value) == 1) return Found::kYes;
    int code = 0;
    Sett_GetErrorCode(m_session, &code);
    return code == kServiceNotFound ? Found::kNo : Found::kError;
  }

  void CheckObject(const ObjectEntry &o,
                   const std::map<std::string, std::pair<uint32_t, std::string>> &stored, CheckResult &r) {
    ++r.objectsChecked;
    const auto it = stored.find(o.name);
    const bool mustExist = o.acked > 0 && !o.deleted && !o.deleteUncertain;
    if (o.acked > 0 || o.deleted) ++r.ackedWritesChecked;
    if (it == stored.end()) {
      if (mustExist && o.id != 0) {
        // Not enumerated: ask for it directly, so that a short enumeration
        // is told apart from a lost object.
        std::string name, data;
        const Found f = GetObject(o.id, name, data);
        if (f == Found::kYes)
          r.violations.push_back("object " + o.name + " exists but the enumeration left it out");
        else if (f == Found::kError)
          r.incomplete = true;
        else
          r.violations.push_back("acknowledged object " + o.name + " (id " + std::to_string(o.id) +
                                 ", version " + std::to_string(o.acked) + ") is missing");
      } else if (o.deleteUncertain) {
        ++r.uncertainLanded;  // the unacknowledged delete
      } else if (o.acked == 0) {
        ++r.uncertainLost;  // the unacknowledged create
      }
      return;
    }
    if (o.deleted) {
      r.violations.push_back("object " + o.name + " is still there after an acknowledged delete");
      return;
    }
    if (o.deleteUncertain) ++r.uncertainLost;
    if (o.id != 0 && it->second.first != o.id)
      r.violations.push_back("object " + o.name + " has id " + std::to_string(it->second.first) +
                             " instead of " + std::to_string(o.id));
    const uint32_t version = WholeVersion(o.name, it->second.second);
    if (version == 0) {
      r.violations.push_back("object " + o.name + " holds data that is not one whole version");
    } else if (!o.Allows(version)) {
      r.violations.push_back("object " + o.name + " holds version " + std::to_string(version) +
                             "; acknowledged " + std::to_string(o.acked));
    } else if (version != o.acked) {
      ++r.uncertainLanded;
    } else if (!o.uncertain.empty()) {
      ++r.uncertainLost;
    }
  }

  void CheckBatches(const Worker &w, CheckResult &r) {
    const BatchEntry &b = w.Batches();
    uint32_t a = 0, c = 0;
    const Found fa = GetValue(w.KeyA(), a), fb = GetValue(w.KeyB(), c);
    if (fa == Found::kError || fb == Found::kError) {
      r.incomplete = true;
      return;
    }
    if (b.acked > 0) ++r.ackedWritesChecked;
    if (fa != fb || (fa == Found::kYes && a != c)) {
      r.violations.push_back("batch values of session " + std::to_string(w.Index()) +
                             " disagree: half a batch was applied");
      return;
    }
    if (fa == Found::kNo) {
      if (b.acked > 0) r.violations.push_back("acknowledged batch " + std::to_string(b.acked) + " of session " +
                                              std::to_string(w.Index()) + " is missing");
      return;
    }
    if (!b.Allows(a))
      r.violations.push_back("batch values of session " + std::to_string(w.Index()) + " hold " +
                             std::to_string(a) + "; acknowledged " + std::to_string(b.acked));
    else if (a != b.acked)
      ++r.uncertainLanded;
  }

  ApiSession *m_session;
};

// ---- figures -------------------------------------------------------------------

float Percentile(std::vector<float> &v, double p) {
  if (v.empty()) return 0;
  const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + long(i), v.end());
  return v[i];
}

void PrintFigures(const Options &o, const std::vector<std::unique_ptr<Worker>> &workers, double loadSeconds,
                  const std::vector<double> &restarts) {
  std::printf("\nload: %d sessions for %.1f s, %zu SIGKILL+restart of qzsettd during it\n", o.sessions,
              loadSeconds, restarts.size());
  for (double s : restarts) std::printf("  restart: qzsettd back (ready line printed) %.2f s after SIGKILL\n", s);
  std::printf("%-12s %10s %10s %9s %9s %9s\n", "operation", "attempted", "acked", "acked/s", "p50 ms", "p99 ms");
  uint64_t attempted = 0, acked = 0;
  std::vector<float> all;
  for (int op = 0; op < kOpCount; ++op) {
    uint64_t a = 0, k = 0;
    std::vector<float> lat;
    for (const auto &w : workers) {
      a += w->Stats(Op(op)).attempted;
      k += w->Stats(Op(op)).acked;
      lat.insert(lat.end(), w->Stats(Op(op)).latencyMs.begin(), w->Stats(Op(op)).latencyMs.end());
    }
    attempted += a;
    acked += k;
    all.insert(all.end(), lat.begin(), lat.end());
    std::printf("%-12s %10llu %10llu %9.1f %9.2f %9.2f\n", kOpNames[op], static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(k), double(k) / loadSeconds, double(Percentile(lat, 0.5)),
                double(Percentile(lat, 0.99)));
  }
  std::printf("%-12s %10llu %10llu %9.1f %9.2f %9.2f\n", "all", static_cast<unsigned long long>(attempted),
              static_cast<unsigned long long>(acked), double(acked) / loadSeconds, double(Percentile(all, 0.5)),
              double(Percentile(all, 0.99)));
  uint64_t failures = 0, reconnects = 0, notifications = 0;
  double outage = 0;
  std::map<int, uint64_t> codes;
  for (const auto &w : workers) {
    failures += w->Failures();
    reconnects += w->Reconnects();
    notifications += w->Notifications();
    outage = std::max(outage, w->LongestOutage());
    for (const auto &[code, count] : w->ErrorCodes()) codes[code] += count;
  }
  std::printf("failed calls: %llu (error codes:", static_cast<unsigned long long>(failures));
  for (const auto &[code, count] : codes)
    std::printf(" %d x%llu", code, static_cast<unsigned long long>(count));
  std::printf(")\nreconnects: %llu, longest time a session was without a logon: %.2f s\n",
              static_cast<unsigned long long>(reconnects), outage);
  std::printf("change notifications received: %llu\n", static_cast<unsigned long long>(notifications));
}

ApiSession *ConnectWithin(const Shared &shared, int seconds) {
  const auto begin = Clock::now();
  while (SecondsSince(begin) < seconds && !g_interrupted) {
    int error = 0;
    if (ApiSession *s = Sett_Connect(kUser, shared.password.c_str(), shared.server.c_str(), &error)) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return nullptr;
}

int Soak(const Options &o, const std::string &dir) {
  Service service(o.qzsettd, dir, o.serviceArgs);
  Shared shared;
  std::string error;
  if (!service.Start(error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 3;
  }
  shared.server = service.Ready().server;
  shared.password = service.Ready().password;
  setenv("QZ_REGISTRY_FILE", service.Ready().registry.c_str(), 1);
  if (Sett_Init() != 1) {
    std::fprintf(stderr, "soak: Sett_Init failed\n");
    return 3;
  }
  std::printf("soak: qzsettd on %s (data in %s), %d sessions, %d s, %d kill(s)\n", shared.server.c_str(),
              dir.c_str(), o.sessions, o.seconds, o.kills);

  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < o.sessions; ++i)
    workers.push_back(std::make_unique<Worker>(i, shared, o.seed * 1000003u + uint32_t(i)));

  // Gives up the whole run when the sessions overrun their time: the service
  // is killed (which fails every waiting call) and the process ends.
  std::mutex doneLock;
  std::condition_variable doneCv;
  bool done = false;
  const auto loadStart = Clock::now();
  const auto hardDeadline = loadStart + std::chrono::seconds(o.seconds + kOverrunSeconds);
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneLock);
    if (doneCv.wait_until(lock, hardDeadline, [&] { return done; })) return;
    std::fprintf(stderr, "soak: sessions still running %d s after the end; giving up\n", kOverrunSeconds);
    std::fflush(nullptr);
    _exit(3);  // the service ends with us (its standard input closes)
  });
  auto finish = [&](int status) {
    shared.stop = true;
    {
      std::lock_guard<std::mutex> lock(doneLock);
      done = true;
    }
    doneCv.notify_all();
    watchdog.join();
    return status;
  };

  std::vector<std::thread> threads;
  for (auto &w : workers) threads.emplace_back([&w] { w->Run(); });

  std::vector<double> restarts;
  bool serviceUp = true;
  for (int k = 1; k <= o.kills && !g_interrupted; ++k) {
    if (!SleepUntil(loadStart + std::chrono::milliseconds(int64_t(o.seconds) * 1000 * k / (o.kills + 1)))) break;
    const auto killed = Clock::now();
    service.Kill();
    std::printf("soak: SIGKILL to qzsettd at %.1f s\n", SecondsSince(loadStart));
    if (!service.Start(error)) {
      std::fprintf(stderr, "soak: restart failed: %s\n", error.c_str());
      serviceUp = false;
      break;
    }
    restarts.push_back(SecondsSince(killed));
  }
  if (serviceUp) SleepUntil(loadStart + std::chrono::seconds(o.seconds));
  shared.stop = true;
  for (auto &t : threads) t.join();
  const double loadSeconds = SecondsSince(loadStart);
  if (g_interrupted) {
    std::fprintf(stderr, "soak: interrupted\n");
    return finish(3);
  }
  if (!serviceUp) return finish(3);
  PrintFigures(o, workers, loadSeconds, restarts);

  // Acknowledged means stored: one more SIGKILL, then check from a new session.
  service.Kill();
  if (!service.Start(error)) {
    std::fprintf(stderr, "soak: restart before the check failed: %s\n", error.c_str());
    return finish(3);
  }
  ApiSession *session = ConnectWithin(shared, 30);
  if (!session) {
    std::fprintf(stderr, "soak: no logon for the check\n");
    return finish(3);
  }
  CheckResult result;
  Checker(session).Run(workers, result);
  Sett_Disconnect(session);
  service.Stop();

  for (const std::string &v : shared.violations) result.violations.push_back("during the load: " + v);
  std::printf("check after SIGKILL and restart: %llu objects, %llu acknowledged writes checked; "
              "unacknowledged writes that landed: %llu, that did not: %llu\n",
              static_cast<unsigned long long>(result.objectsChecked),
              static_cast<unsigned long long>(result.ackedWritesChecked),
              static_cast<unsigned long long>(result.uncertainLanded),
              static_cast<unsigned long long>(result.uncertainLost));
  for (const std::string &v : result.violations) std::printf("VIOLATION: %s\n", v.c_str());
  if (result.incomplete) std::printf("soak: the check could not read everything (see above)\n");
  const bool passed = result.violations.empty() && !result.incomplete;
  std::printf("soak: %s\n", passed ? "every acknowledged write is present and whole, nothing partial"
                                   : "FAILED");
  return finish(passed ? 0 : 1);
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (access(options.qzsettd.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "soak: %s is not an executable\n", options.qzsettd.c_str());
    return 2;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzsett-soak.XXXXXX";
  if (!mkdtemp(&pattern[0])) {
    std::fprintf(stderr, "soak: cannot create a folder in %s: %s\n", tmp ? tmp : "/tmp", std::strerror(errno));
    return 3;
  }
  const int status = Soak(options, pattern);
  if (options.keep || status == 1) {
    std::printf("soak: data folder kept: %s\n", pattern.c_str());
  } else {
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
  }
  return status;
}
