// A service stand-in for the catalogue tests: it records every frame the
// client sends, answers each request from a per-command script (by default a
// bare good "Result"), never answers the two commands that await no reply,
// and can hold every answer back for a while.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDir.h"
#include "common/TestCertificates.h"
#include "common/TestPeer.h"
#include "core/PropertySetXml.h"
#include "net/RemoteSettCommands.h"
#include "platform/TextConv.h"
#include "qzsett/Session.h"

namespace cattest {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;
using qztest::Result;

// A set as sorted "Key:type=value" lines; nested sets as "Key:set" and
// "Key/Inner:..." lines. Types: u (u32), w (wide text), n (narrow text),
// b (binary, its length), i (i32), q (u64).
inline void Lines(const CPropertySetPtr &set, const std::string &prefix,
                  std::vector<std::string> &out) {
  if (!set) return;
  for (const auto &[name, value] : set->GetEntries()) {
    const std::string key = prefix + name;
    switch (value.Type()) {
      case PropertySets::PS_TYPE_SET:
        out.push_back(key + ":set");
        Lines(value.NestedSet(), key + "/", out);
        break;
      case PropertySets::PS_TYPE_UINT32:
        out.push_back(key + ":u=" + std::to_string(value.Integer()));
        break;
      case PropertySets::PS_TYPE_INT32:
        out.push_back(key + ":i=" + std::to_string(int32_t(value.Integer())));
        break;
      case PropertySets::PS_TYPE_UINT64:
        out.push_back(key + ":q=" + std::to_string(value.Integer()));
        break;
      case PropertySets::PS_TYPE_STRING:
        out.push_back(key + ":n=" + std::string(value.Narrow()));
        break;
      case PropertySets::PS_TYPE_WSTRING:
      case PropertySets::PS_TYPE_WSTRING_PRESERVE:
        out.push_back(key + ":w=" + qz::Utf16ToUtf8(std::u16string(value.Wide())));
        break;
      case PropertySets::PS_TYPE_BINARY:
        out.push_back(key + ":b=" + std::to_string(value.Blob() ? value.Blob()->Size() : 0));
        break;
      default:
        out.push_back(key + ":?");
        break;
    }
  }
}

inline std::vector<std::string> Lines(const CPropertySetPtr &set) {
  std::vector<std::string> out;
  Lines(set, "", out);
  std::sort(out.begin(), out.end());
  return out;
}

// A tree that shares nothing with set: what a script hands the peer's thread
// must not share reference counts with the test's thread.
inline CPropertySetPtr Clone(const CPropertySetPtr &set) {
  return PropertySets::XmlToPropertySetUtf8(PropertySets::PropertySetToXmlUtf8(set, "RootXML"),
                                            "RootXML");
}

class CataloguePeer {
 public:
  using Script = std::function<CPropertySetPtr(const CPropertySetPtr &request)>;
  struct Frame {
    uint16_t command = 0;
    uint16_t flags = 0;
    uint32_t requestId = 0;
    CPropertySetPtr set;
  };

  CataloguePeer()
      : m_peer([this](qztest::PeerConnection &c) { Serve(c); },
               qztest::TestPeer::Options{qztest::TestPeer::Mode::kTls,
                                         &qztest::TestPki::Shared().selfSigned}) {
    On(qz::REMOTESETT_CMD_LOGON, [](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      r->SetUInt32("UserID", 7);
      r->SetUInt32("SessID", 99);
      return r;
    });
  }

  void On(uint16_t command, Script script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[command] = std::move(script);
  }
  // Every answer goes out this long after its request.
  void Delay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delay = delay;
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
  }
  // The frames once at least count have come (or after 10 s).
  std::vector<Frame> WaitFrames(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_frames.size() >= count; });
    return m_frames;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
  }
  std::string Server() const { return "127.0.0.1:" + std::to_string(m_peer.Port()); }

 private:
  void Serve(qztest::PeerConnection &conn) {
    qztest::PeerFrame request;
    while (conn.ReadFrame(request, 60000)) {
      // Sets count their references without atomics: the test thread gets a
      // tree of its own, the script another.
      CPropertySetPtr set = qztest::ParseSetPayload(request);
      CPropertySetPtr recorded = qztest::ParseSetPayload(request);
      Script script;
      std::chrono::milliseconds delay{0};
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(
            {request.command, request.flags, request.requestId, std::move(recorded)});
        m_arrived.notify_all();
        auto it = m_scripts.find(request.command);
        if (it != m_scripts.end()) script = it->second;
        delay = m_delay;
      }
      if (request.command == qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD ||
          request.command == qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY)
        continue;  // these await no reply
      if (delay.count() > 0 && request.command != qz::REMOTESETT_CMD_LOGON &&
          request.command != qz::REMOTESETT_CMD_LOGOFF)
        std::this_thread::sleep_for(delay);
      if (!conn.WriteFrame(qztest::MakeReply(request, script ? script(set) : Result(0)))) return;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::map<uint16_t, Script> m_scripts;
  std::vector<Frame> m_frames;
  std::chrono::milliseconds m_delay{0};
  qztest::TestPeer m_peer;
};

// Trust for the peer's self-signed certificate, for the fixture's lifetime.
// The library reads the trust at its start-up, so it starts again here.
class PinnedRegistry {
 public:
  PinnedRegistry() {
    m_dir.TrustPin(qztest::TestPki::Shared().selfSigned.sha256Hex);
    EXPECT_TRUE(qzsett::Initialize());
  }
  ~PinnedRegistry() { unsetenv("QZ_REGISTRY_FILE"); }

 private:
  qztest::TempDir m_dir;
};

// Connects and logs on, then forgets the logon frame.
inline bool Open(qzsett::Session &s, CataloguePeer &peer) {
  if (!s.Connect(peer.Server(), "admin", "secret")) return false;
  peer.Forget();
  return true;
}

}  // namespace cattest
