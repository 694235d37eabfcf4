/*
 * Generates each session's writes and keeps its ledger while it drives the service through the
 * exported C functions. Every object version is XML whose payload is rebuilt from (name, seq) and
 * whose Sum covers that payload, so WholeVersion can tell a complete version from a torn or mixed
 * one. Worker::Run loops PickOp and RunOp, and calls Reconnect after any failed call. Each write
 * records its number as acknowledged or uncertain in ObjectEntry or BatchEntry; Get checks against
 * these during the load, and they stay readable through Objects() and Batches() afterwards.
 */
#include "soak_run/SoakWorkload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "qzsett/RootXml.h"

namespace qzsoak {

const char *const kOpNames[kOpCount] = {"create",      "update", "get",   "enum",
                                        "lock+unlock", "batch",  "delete"};

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

uint64_t Fnv1a(const std::string &s) {
  uint64_t h = 1469598103934665603ull;
  // Xor each byte in, then multiply, wrapping modulo 2^64; equal text always gives an equal hash,
  // which Payload's seed and the Sum element depend on.
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string ObjectName(int worker, uint32_t key) {
  return "soak-w" + std::to_string(worker) + "-o" + std::to_string(key);
}

std::string Payload(const std::string &name, uint32_t seq) {
  // The seed depends only on name and seq, so the same pair always yields the same payload and
  // WholeVersion can rebuild it to compare. The length is 200 plus 0 to 7799 letters.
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
  const std::string root = qzsett::kRootXml;
  return "<" + root + " xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><Owner dt:dt=\"string\">" +
         name + "</Owner><Payload dt:dt=\"string\">" + payload + "</Payload><Seq dt:dt=\"ui4\">" +
         std::to_string(seq) + "</Seq><Sum dt:dt=\"string\">" + Hex(Fnv1a(payload)) + "</Sum></" +
         root + ">";
}

namespace {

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

}  // namespace

uint32_t WholeVersion(const std::string &name, const std::string &data) {
  std::string owner, payload, seqText, sum;
  if (!ElementText(data, "Owner", owner) || !ElementText(data, "Payload", payload) ||
      !ElementText(data, "Seq", seqText) || !ElementText(data, "Sum", sum) || owner != name)
    return 0;
  const uint32_t seq = uint32_t(std::strtoul(seqText.c_str(), nullptr, 10));
  // A non-numeric Seq parses as 0 and is rejected. The payload must be exactly the one built for
  // this seq and its Sum must match, so version 3's payload under Seq 4 gives 0.
  if (seq == 0 || payload != Payload(name, seq) || sum != Hex(Fnv1a(payload))) return 0;
  return seq;
}

void Worker::Run() {
  if (!Reconnect()) return;
  while (!m_shared.stop) {
    const Op op = PickOp();
    const auto begin = Clock::now();
    // attempted rises before the call, so failed calls count there but add no latency sample.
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

bool Worker::Reconnect() {
  const auto lost = Clock::now();
  // The initial logon, before any failure, is neither a reconnect nor an outage.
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
    // Retries every 100 ms until a logon works; false comes back only once stop is set.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

Op Worker::PickOp() {
  const unsigned r = m_rng() % 100;
  const size_t live = std::count_if(m_objects.begin(), m_objects.end(),
                                    [](const ObjectEntry &o) { return o.Usable(); });
  // With no usable object every other operation would need one, so create is forced, which keeps
  // PickUsable from seeing an empty list. At the cap of 24 live objects, r below 20 falls through
  // to update: r 15 gives update.
  if (live == 0 || (r < 20 && live < kMaxLiveObjects)) return kCreate;
  if (r < 45) return kUpdate;
  if (r < 65) return kGet;
  if (r < 72) return kEnum;
  if (r < 80) return kLock;
  if (r < 93) return kBatch;
  return kDelete;
}

ObjectEntry &Worker::PickUsable() {
  std::vector<size_t> usable;
  for (size_t i = 0; i < m_objects.size(); ++i)
    if (m_objects[i].Usable()) usable.push_back(i);
  return m_objects[usable[m_rng() % usable.size()]];
}

bool Worker::RunOp(Op op) {
  switch (op) {
    case kCreate:
      return Create();
    case kUpdate:
      return Update(PickUsable());
    case kGet:
      return Get(PickUsable());
    case kEnum:
      return Enumerate();
    case kLock:
      return LockUnlock(PickUsable());
    case kBatch:
      return Batch();
    case kDelete:
      return Delete(PickUsable());
    default:
      return false;
  }
}

bool Worker::Create() {
  ObjectEntry entry;
  // Keys only increase, so a worker never reuses a name. A failed create stays in the ledger with
  // 1 uncertain and acked 0, which keeps it out of Usable.
  entry.key = m_nextKey++;
  entry.name = ObjectName(m_index, entry.key);
  const std::string data = ObjectData(entry.name, 1);
  uint32_t id = 0;
  const bool ok =
      Sett_CreateObj(m_session, kObjectTable, 0, entry.name.c_str(), data.c_str(), &id) == 1;
  if (ok) {
    entry.id = id;
    entry.acked = 1;
  } else {
    entry.uncertain.push_back(1);
  }
  m_objects.push_back(std::move(entry));
  return ok;
}

bool Worker::Update(ObjectEntry &o) {
  // Version numbers never repeat, even after failures: with acked 3 and uncertain {4, 5}, the next
  // write is 6.
  const uint32_t version = o.LastWritten() + 1;
  const std::string data = ObjectData(o.name, version);
  if (Sett_UpdateObj(m_session, kObjectTable, o.id, 0, o.name.c_str(), data.c_str()) != 1) {
    o.uncertain.push_back(version);
    return false;
  }
  o.acked = version;
  // Once a later version is acknowledged the earlier uncertain ones are dropped, so Allows accepts
  // only this version until the next write.
  o.uncertain.clear();
  return true;
}

bool Worker::Get(ObjectEntry &o) {
  char *name = nullptr, *data = nullptr;
  uint32_t nameLength = 0, dataLength = 0;
  if (Sett_GetObj(m_session, kObjectTable, o.id, 0, 0, &name, &nameLength, &data, &dataLength) != 1)
    return false;
  const std::string gotName = name ? name : "", gotData = data ? data : "";
  Sett_FreeMem(name);
  Sett_FreeMem(data);
  const uint32_t version = WholeVersion(o.name, gotData);
  // A mismatch is reported through Shared, yet the call still counts as acknowledged because the
  // read itself succeeded.
  if (gotName != o.name || version == 0 || !o.Allows(version))
    m_shared.Violation(o.name +
                       " read during the load is not a version that was written (version " +
                       std::to_string(version) + ", acknowledged " + std::to_string(o.acked) + ")");
  return true;
}

bool Worker::Enumerate() {
  char *xml = nullptr;
  if (Sett_EnumObjs(m_session, kObjectTable, &xml) != 1) return false;
  Sett_FreeMem(xml);
  return true;
}

bool Worker::LockUnlock(ObjectEntry &o) {
  return Sett_LockObj(m_session, kObjectTable, o.id) == 1 &&
         Sett_UnlockObj(m_session, kObjectTable, o.id) == 1;
}

bool Worker::Batch() {
  // Both keys get the same number in one committed update, so the two values differing would show
  // a partial batch.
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

bool Worker::Delete(ObjectEntry &o) {
  const bool ok = Sett_DeleteObj(m_session, kObjectTable, o.id, 0, o.name.c_str()) == 1;
  if (ok)
    o.deleted = true;
  else
    o.deleteUncertain = true;
  return ok;
}

}  // namespace qzsoak
