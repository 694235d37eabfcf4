// Lists of network endpoints (host with optional port) kept by the farm
// settings: gateway addresses, alternative addresses of an agent, gateways a
// rule applies to. Each list travels as one text value, "host", "host:port" or
// "[v6:host]:port", entries separated by ";".
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Exchange.h"

namespace qz::model {

using ServerPair = std::pair<std::u16string, uint32_t>;  // port 0: none given

// Hosts and ports in order. Every operation holds the object's own lock, so
// one array may be shared between threads; no operation ever holds two locks.
class CBasicServerArray {
 public:
  CBasicServerArray() = default;
  CBasicServerArray(const CBasicServerArray &other);
  CBasicServerArray &operator=(const CBasicServerArray &other) {
    Assign(other);
    return *this;
  }
  virtual ~CBasicServerArray() = default;

  // The source is copied under its own lock first, then the target is rebuilt
  // under its lock with AddServer.
  virtual void Assign(const CBasicServerArray &source);
  // Same pairs in the same order; hosts compare case-sensitively.
  virtual bool Equals(const CBasicServerArray &other) const;
  virtual bool NotEquals(const CBasicServerArray &other) const { return !Equals(other); }
  bool operator==(const CBasicServerArray &other) const { return Equals(other); }
  bool operator!=(const CBasicServerArray &other) const { return NotEquals(other); }

  // -1 when exactly this pair is present already, else the new index.
  int AddServer(const std::u16string &host, uint32_t port);
  void ClearServers();
  std::vector<ServerPair> Servers() const;
  size_t GetSize() const;

  // "gw1:80;[fe80::1]:443;gw2"; empty for an empty list.
  std::u16string FormatServerList() const;
  // Replaces the list; tokens without a port take defaultPort.
  void ParseServerList(std::u16string_view text, uint32_t defaultPort);

 protected:
  // Callers hold m_lock.
  int AddLocked(const std::u16string &host, uint32_t port);
  std::u16string FormatLocked() const;
  void ParseLocked(std::u16string_view text, uint32_t defaultPort);

  mutable std::mutex m_lock;
  std::vector<std::u16string> m_hosts;  // guarded by m_lock
  std::vector<uint32_t> m_ports;        // guarded by m_lock

  friend bool ExchangeServerList(CBasicServerArray &, CPropertySetPtr &, ExchangeMode, const char *,
                                 const char *, const char *, uint32_t, std::u16string_view);
  friend bool ExchangeAltIPs(CBasicServerArray &, CPropertySetPtr &, ExchangeMode);
};

// The list used by gateway and filter settings.
class CServerArray : public CBasicServerArray {};

// A list that may also stand for every endpoint or for none.
class CIPPortArray : public CBasicServerArray {
 public:
  enum : uint32_t { kAll = 0, kList = 1, kNone = 2 };

  CIPPortArray() = default;
  CIPPortArray(const CIPPortArray &other);
  CIPPortArray &operator=(const CIPPortArray &other) {
    Assign(other);
    return *this;
  }

  // A CIPPortArray source brings its state along.
  void Assign(const CBasicServerArray &source) override;
  bool Equals(const CBasicServerArray &other) const override;

  uint32_t GetIPPortMode() const;
  void SetIPPortMode(uint32_t mode);

 private:
  uint32_t m_ipPortMode = kNone;  // guarded by m_lock

  friend bool ExchangeIPPortArray(CIPPortArray &, CPropertySetPtr &, ExchangeMode, const char *);
};

// Writing: "<Default>" when the list text equals defaultText (letter case
// ignored), else the text, in every writing mode. Reading: the key's text
// replaces the list; without it the legacy host and port keys (when given and
// both present) make a single pair; otherwise the list stays as it was.
bool ExchangeServerList(CBasicServerArray &array, CPropertySetPtr &set, ExchangeMode mode,
                        const char *legacyHostKey, const char *legacyPortKey, const char *key,
                        uint32_t defaultPort, std::u16string_view defaultText);
// "<ALL>", "<NONE>" (the default) or the list text.
bool ExchangeIPPortArray(CIPPortArray &array, CPropertySetPtr &set, ExchangeMode mode,
                         const char *key);
// "AltIPs", written only when not empty; ports default to 20002.
bool ExchangeAltIPs(CBasicServerArray &array, CPropertySetPtr &set, ExchangeMode mode);

}  // namespace qz::model
