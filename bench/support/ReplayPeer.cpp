/*
 * Stands in for the service: a TLS test peer answers each request with a prepared payload chosen
 * by command, so benchmarks time the client side alone. The constructor points the library at the
 * test CA through a registry file and prepares success replies for logon and logoff. SetReply
 * swaps in others, such as the replies MakeEnumerationReply builds. PeakRss measures how far the
 * process's peak resident size rises above a base taken at Reset.
 */
#include "support/ReplayPeer.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/PropertySet.h"
#include "core/RootXml.h"

namespace qzbench {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;
using qztest::PeerConnection;
using qztest::PeerFrame;

namespace {

constexpr uint16_t kCmdLogon = 37;
constexpr uint16_t kCmdLogoff = 64;

// Settings XML of about `bytes` bytes, different for every id so that it
// compresses like real data rather than like one repeated block.
std::u16string ObjectData(uint32_t id, size_t bytes) {
  const std::u16string root(PropertySets::kRootXml,
                            PropertySets::kRootXml + sizeof PropertySets::kRootXml - 1);
  std::u16string text = u"<" + root + u" xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">";
  static const char16_t *const kKeys[] = {u"MaxSessions", u"UseDefSchedSett", u"SiteID",
                                          u"Port",        u"LoadBalancing",   u"RepLB",
                                          u"RepAuth",     u"Timeout"};
  // Elements are appended until the text reaches bytes, so it overshoots by up to one element plus
  // the closing tag; the key names cycle through eight.
  for (uint32_t i = 0; text.size() < bytes; ++i) {
    const std::u16string key = std::u16string(kKeys[i % 8]) + u"Item";
    const std::string value = std::to_string((id * 2654435761u + i * 40503u) % 100000);
    text += u"<" + key + u" dt:dt=\"ui4\">" + std::u16string(value.begin(), value.end()) + u"</" +
            key + u">";
  }
  return text + u"</" + root + u">";
}

CPropertySetPtr Result() {
  CPropertySetPtr result = CPropertySet::Create();
  result->SetUInt32("ErrCode", 0);
  result->SetUInt32("ErrEx", 0);
  return result;
}

// Sent for logon, logoff and any command without a prepared reply: a success Result plus session
// and user ids of 1.
std::vector<uint8_t> ResultOnly() {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("Result", Result());
  set->SetUInt32("SessID", 1);
  set->SetUInt32("UserID", 1);
  return qztest::MakeSetPayload(set, true);
}

}  // namespace

PreparedReply MakeEnumerationReply(uint32_t count, size_t dataBytes, ObjectKind kind) {
  CPropertySetPtr reply = CPropertySet::Create();
  reply->SetPropertySet("Result", Result());
  CPropertySetPtr ids = CPropertySet::Create();
  CPropertySetPtr cache = CPropertySet::Create();
  char name[32];
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = i + 1;
    std::snprintf(name, sizeof name, "item_%u", i);
    ids->SetUInt32(name, id);
    CPropertySetPtr entry = CPropertySet::Create();
    if (kind == ObjectKind::kIcon) {
      entry->SetWString("MD5", u"0123456789abcdef0123456789abcdef");
      const std::string bytes(dataBytes, char('A' + id % 26));
      entry->SetBinary("Data", bytes.data(), uint32_t(bytes.size()));
    } else {
      // name is reused: its item_ key is already stored, and it is overwritten again for the cache
      // key below.
      std::snprintf(name, sizeof name, "Object %05u", id);
      entry->SetUInt32("SiteID", 1);
      entry->SetWString("Name", std::u16string(name, name + std::char_traits<char>::length(name)));
      entry->SetWString("Data", ObjectData(id, dataBytes));
      entry->SetUInt32("Flags", 0);
      entry->SetWString("AdminCreate", u"admin");
      entry->SetWString("AdminLastMod", u"admin");
      entry->SetUInt32("TimeCreate", 1700000000 + id);
      entry->SetUInt32("TimeLastMod", 1700000000 + id);
    }
    if (kind == ObjectKind::kPublished) {
      entry->SetUInt32("ParentID", 0);
      entry->SetUInt32("Previous", id - 1);
      entry->SetUInt32("IconID", 0);
      entry->SetUInt32("PubType", 2);
    }
    if (kind == ObjectKind::kAdmin)
      entry->SetWString("SID", u"S-1-5-21-1-2-3-" + std::u16string(1, u'0' + id % 10));
    std::snprintf(name, sizeof name, "Obj%04u", id);
    cache->SetPropertySet(name, entry);
  }
  // The ID set is added only when there are entries; Data is always present, even empty.
  if (count) reply->SetPropertySet("ID", ids);
  reply->SetPropertySet("Data", cache);
  PreparedReply prepared;
  prepared.payload = qztest::MakeSetPayload(reply, true);
  // The first four payload bytes read as a little-endian 32-bit number, or 0 when the payload is
  // shorter. Byte 3 is widened first so shifting it by 24 cannot overflow a signed int.
  prepared.textBytes = prepared.payload.size() >= 4
                           ? size_t(prepared.payload[0] | prepared.payload[1] << 8 |
                                    prepared.payload[2] << 16 | uint32_t(prepared.payload[3]) << 24)
                           : 0;
  return prepared;
}

ReplayPeer::ReplayPeer() {
  const std::string ca = m_dir.WriteFile("ca.pem", qztest::TestPki::Shared().caPem);
  const std::string reg =
      m_dir.WriteFile("registry.reg",
                      "Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\r\n\"TlsCAFile\"=\"" +
                          ca + "\"\r\n");
  // Set before the peer starts; ExportsRig builds this member before its own constructor calls
  // Sett_Init.
  setenv("QZ_REGISTRY_FILE", reg.c_str(), 1);
  auto ok = std::make_shared<const std::vector<uint8_t>>(ResultOnly());
  m_replies[kCmdLogon] = ok;
  m_replies[kCmdLogoff] = ok;
  m_peer = std::make_unique<qztest::TestPeer>([this](PeerConnection &conn) { Serve(conn); });
}

// Stopping the peer first ends Serve before the reply table and mutex it uses are destroyed.
ReplayPeer::~ReplayPeer() { m_peer.reset(); }

void ReplayPeer::SetReply(uint16_t command, const PreparedReply &reply) {
  // The copy is made outside the lock; a Serve already holding the old pointer keeps that payload
  // alive until it is sent.
  auto payload = std::make_shared<const std::vector<uint8_t>>(reply.payload);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies[command] = std::move(payload);
}

std::string ReplayPeer::Server() const { return "127.0.0.1:" + std::to_string(m_peer->Port()); }

void ReplayPeer::Serve(PeerConnection &conn) {
  PeerFrame request;
  while (conn.ReadFrame(request, -1)) {
    std::shared_ptr<const std::vector<uint8_t>> payload;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_replies.find(request.command);
      if (it != m_replies.end()) payload = it->second;
    }
    if (!payload) payload = std::make_shared<const std::vector<uint8_t>>(ResultOnly());
    // Header and payload go out separately: a copy of a large reply here
    // would count in the client's memory figures.
    uint8_t header[20];
    // Five little-endian 32-bit fields make the 20-byte header. The reply command is the request's
    // plus one in the low 16 bits, with flags above, so request 37 gets 38. The length includes
    // the header.
    const uint32_t fields[] = {
        qztest::kPeerRemoteSettingsType, 1,
        uint32_t(request.command + 1) |
            uint32_t(qztest::kPeerCompressed | qztest::kPeerChannel | qztest::kPeerReply) << 16,
        uint32_t(20 + payload->size()), request.requestId};
    for (int f = 0; f < 5; ++f)
      for (int b = 0; b < 4; ++b) header[4 * f + b] = uint8_t(fields[f] >> (8 * b));
    if (!conn.WriteRaw(header, sizeof header) || !conn.WriteRaw(payload->data(), payload->size()))
      return;
  }
}

namespace {
size_t StatusField(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream in(line.substr(prefix.size()));
    size_t kib = 0;
    in >> kib;
    // Values are in kB: "VmRSS:  5120 kB" gives 5242880 bytes; a missing field gives 0.
    return kib * 1024;
  }
  return 0;
}
}  // namespace

void PeakRss::Reset() {
  // Returns freed heap to the system and resets the peak figure so VmHWM restarts from the current
  // size, which becomes the base.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  m_base = StatusField("VmRSS");
}

size_t PeakRss::Growth() const {
  const size_t peak = StatusField("VmHWM");
  // Clamped at zero: base 50 MiB and peak 80 MiB give 30 MiB.
  return peak > m_base ? peak - m_base : 0;
}

}  // namespace qzbench
