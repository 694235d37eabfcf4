// What the benchmarks of the exports run against: an in-process TLS peer on
// loopback that accepts any logon and answers each enumeration command with
// a reply prepared beforehand, so that the figures measure the client only.
// The library is set up to trust it (a registry file with "TlsCAFile").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPeer.h"

namespace qzbench {

// An enumeration reply as the wire carries it: the payload (text length and
// zlib stream) and the size of its text.
struct PreparedReply {
  std::vector<uint8_t> payload;
  size_t textBytes = 0;
};

// A reply to an enumeration of `count` objects (ids 1..count) whose "Data"
// is about dataBytes of settings XML each; extra entries per object for
// published objects (ParentID, Previous, IconID) and administrators (SID).
enum class ObjectKind { kPlain, kPublished, kAdmin, kIcon };
PreparedReply MakeEnumerationReply(uint32_t count, size_t dataBytes, ObjectKind kind);

class ReplayPeer {
 public:
  // Starts the peer and points QZ_REGISTRY_FILE at a file that trusts it.
  ReplayPeer();
  ~ReplayPeer();
  ReplayPeer(const ReplayPeer &) = delete;
  ReplayPeer &operator=(const ReplayPeer &) = delete;

  // The reply to every later request of this command (the reply command is
  // command + 1). Logon and logoff are answered with success.
  void SetReply(uint16_t command, const PreparedReply &reply);
  // "127.0.0.1:PORT" for Sett_Connect.
  std::string Server() const;

 private:
  void Serve(qztest::PeerConnection &conn);

  qztest::TempDir m_dir;
  std::mutex m_mutex;  // guards m_replies
  std::map<uint16_t, std::shared_ptr<const std::vector<uint8_t>>> m_replies;
  std::unique_ptr<qztest::TestPeer> m_peer;
};

// Peak resident set of this process since the last reset, in bytes: the
// kernel's high-water mark, reset by writing 5 to /proc/self/clear_refs.
class PeakRss {
 public:
  // Gives freed memory back first, so that the baseline is what is in use.
  void Reset();
  // Peak since Reset minus the resident set at Reset.
  size_t Growth() const;

 private:
  size_t m_base = 0;
};

}  // namespace qzbench
