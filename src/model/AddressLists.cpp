/*
 * Implements endpoint lists kept as parallel host and port vectors under one mutex. Parsing splits
 * ";"-separated text into tokens, ParseToken turns each token into a host and port, and AddLocked
 * appends the pair unless that exact pair is already present. Formatting writes the pairs back
 * into the same text form. Public methods take the lock and call the *Locked helpers, which expect
 * it held; the exchange functions take the lock once and use those helpers and the vectors
 * directly. CIPPortArray adds a mode saying whether the list, every endpoint or none applies.
 */
#include "model/AddressLists.h"

#include <cstdio>

namespace qz::model {

namespace {

const char16_t kDefaultMarker[] = u"<Default>";
const char16_t kAllMarker[] = u"<ALL>";
const char16_t kNoneMarker[] = u"<NONE>";
constexpr uint32_t kAltIPsPort = 20002;

// The same six characters that C isspace accepts in the "C" locale, tested on UTF-16 units.
bool IsCSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Folds only ASCII letters; every other character must match exactly.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsCSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsCSpace(text.back())) text.remove_suffix(1);
  return text;
}

// atol rules: the bit pattern of the signed 32-bit result.
uint32_t ParsePort(std::u16string_view text) { return static_cast<uint32_t>(ParseLong32(text)); }

// One token gives at most one pair; false when it is skipped.
bool ParseToken(std::u16string_view token, uint32_t defaultPort, std::u16string &host,
                uint32_t &port) {
  // The number of colons picks the form: none means host only, one means host:port, and two or
  // more mean an IPv6 address, bracketed when a port follows. With defaultPort 443: "gw1" gives
  // (gw1, 443), "gw1:80" gives (gw1, 80), "fe80::1" gives (fe80::1, 443) and "[fe80::1]:8080"
  // gives (fe80::1, 8080).
  const size_t first = token.find(u':');
  if (first == std::u16string_view::npos) {
    host.assign(token);
    port = defaultPort;
    return true;
  }
  const size_t second = token.find(u':', first + 1);
  if (second == std::u16string_view::npos) {
    host.assign(token.substr(0, first));
    port = ParsePort(token.substr(first + 1));
    return true;
  }
  if (token.front() != u'[') {  // a bare IPv6 address
    host.assign(token);
    port = defaultPort;
    return true;
  }
  const size_t close = token.find(u']', second + 1);
  // An opening bracket with no closing one after the second colon skips the token, as in
  // "[fe80::1:80".
  if (close == std::u16string_view::npos) return false;
  host.assign(token.substr(1, close - 1));
  const size_t portColon = token.find(u':', close + 1);
  // A bracketed address with no colon after "]" takes defaultPort, as in "[fe80::1]".
  port =
      portColon == std::u16string_view::npos ? defaultPort : ParsePort(token.substr(portColon + 1));
  return true;
}

void AppendDecimal(std::u16string &out, uint32_t value) {
  char digits[16];
  // "%d" of the signed pattern, as the text was always written.
  const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int32_t>(value));
  for (int i = 0; i < n; ++i) out += static_cast<char16_t>(digits[i]);
}

}  // namespace

// ---- CBasicServerArray --------------------------------------------------------

CBasicServerArray::CBasicServerArray(const CBasicServerArray &other) {
  // Only the source is locked; the new object is not yet reachable by other threads.
  std::lock_guard<std::mutex> lock(other.m_lock);
  m_hosts = other.m_hosts;
  m_ports = other.m_ports;
}

void CBasicServerArray::Assign(const CBasicServerArray &source) {
  // The source is snapshotted under its own lock before this lock is taken, so two locks are never
  // held together. Self-assignment also works, because the copy exists before the clear.
  const std::vector<ServerPair> pairs = source.Servers();
  std::lock_guard<std::mutex> lock(m_lock);
  m_hosts.clear();
  m_ports.clear();
  // Rebuilt through AddLocked, which drops any repeated pair.
  for (const ServerPair &pair : pairs) AddLocked(pair.first, pair.second);
}

bool CBasicServerArray::Equals(const CBasicServerArray &other) const {
  if (&other == this) return true;
  const std::vector<ServerPair> theirs = other.Servers();
  std::lock_guard<std::mutex> lock(m_lock);
  // Compares index by index, so the same pairs in another order are unequal.
  if (theirs.size() != m_hosts.size()) return false;
  for (size_t i = 0; i < theirs.size(); ++i)
    if (m_ports[i] != theirs[i].second || m_hosts[i] != theirs[i].first) return false;
  return true;
}

int CBasicServerArray::AddServer(const std::u16string &host, uint32_t port) {
  std::lock_guard<std::mutex> lock(m_lock);
  return AddLocked(host, port);
}

int CBasicServerArray::AddLocked(const std::u16string &host, uint32_t port) {
  for (size_t i = 0; i < m_hosts.size(); ++i)
    if (m_ports[i] == port && m_hosts[i] == host) return -1;
  m_hosts.push_back(host);
  m_ports.push_back(port);
  // The index of the new pair; the first pair added returns 0.
  return static_cast<int>(m_hosts.size() - 1);
}

void CBasicServerArray::ClearServers() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_hosts.clear();
  m_ports.clear();
}

std::vector<ServerPair> CBasicServerArray::Servers() const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<ServerPair> pairs;
  pairs.reserve(m_hosts.size());
  for (size_t i = 0; i < m_hosts.size(); ++i) pairs.emplace_back(m_hosts[i], m_ports[i]);
  return pairs;
}

size_t CBasicServerArray::GetSize() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_hosts.size();
}

std::u16string CBasicServerArray::FormatServerList() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return FormatLocked();
}

std::u16string CBasicServerArray::FormatLocked() const {
  std::u16string text;
  for (size_t i = 0; i < m_hosts.size(); ++i) {
    if (i) text += u';';
    const std::u16string &host = m_hosts[i];
    // Port 0 is written without a port, and parsing then gives it the default port: ("gw2", 0)
    // formats as "gw2" and, parsed with defaultPort 443, comes back as ("gw2", 443).
    if (m_ports[i] == 0) {
      text += host;
    } else if (host.find(u':') != std::u16string::npos) {
      text += u'[';
      text += host;
      text += u"]:";
      AppendDecimal(text, m_ports[i]);
    } else {
      text += host;
      text += u':';
      AppendDecimal(text, m_ports[i]);
    }
  }
  return text;
}

void CBasicServerArray::ParseServerList(std::u16string_view text, uint32_t defaultPort) {
  std::lock_guard<std::mutex> lock(m_lock);
  ParseLocked(text, defaultPort);
}

void CBasicServerArray::ParseLocked(std::u16string_view text, uint32_t defaultPort) {
  // Cleared before parsing, so empty or all-space text leaves an empty list.
  m_hosts.clear();
  m_ports.clear();
  // Only the whole text is trimmed; spaces around ";" stay inside the tokens.
  std::u16string_view rest = Trim(text);
  std::u16string host;
  uint32_t port = 0;
  while (!rest.empty()) {
    const size_t end = rest.find(u';');
    const std::u16string_view token = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    // Empty tokens, as in "a;;b" or after a trailing ";", are skipped.
    if (token.empty()) continue;
    if (ParseToken(token, defaultPort, host, port)) AddLocked(host, port);
  }
}

// ---- CIPPortArray -------------------------------------------------------------

CIPPortArray::CIPPortArray(const CIPPortArray &other) : CBasicServerArray(other) {
  m_ipPortMode = other.GetIPPortMode();
}

void CIPPortArray::Assign(const CBasicServerArray &source) {
  CBasicServerArray::Assign(source);
  // The mode is copied only from a CIPPortArray source; a plain list leaves this array's mode as
  // it was.
  if (const auto *ipPort = dynamic_cast<const CIPPortArray *>(&source))
    SetIPPortMode(ipPort->GetIPPortMode());
}

bool CIPPortArray::Equals(const CBasicServerArray &other) const {
  if (!CBasicServerArray::Equals(other)) return false;
  const auto *ipPort = dynamic_cast<const CIPPortArray *>(&other);
  // The mode is compared only against another CIPPortArray; against a plain list, only the pairs
  // count.
  return !ipPort || ipPort->GetIPPortMode() == GetIPPortMode();
}

uint32_t CIPPortArray::GetIPPortMode() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_ipPortMode;
}

void CIPPortArray::SetIPPortMode(uint32_t mode) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_ipPortMode = mode;
}

// ---- exchange helpers ---------------------------------------------------------

bool ExchangeServerList(CBasicServerArray &array, CPropertySetPtr &set, ExchangeMode mode,
                        const char *legacyHostKey, const char *legacyPortKey, const char *key,
                        uint32_t defaultPort, std::u16string_view defaultText) {
  std::lock_guard<std::mutex> lock(array.m_lock);
  if (!IsReading(mode)) {
    const std::u16string text = array.FormatLocked();
    // For example, list text "gw1:80" with defaultText "GW1:80" matches when letter case is
    // ignored, so "<Default>" is written instead.
    PropertySets::SetWString(set, key, EqualsNoCase(text, defaultText) ? kDefaultMarker : text);
    return true;
  }
  std::u16string text;
  if (PropertySets::GetText(set, key, text)) {
    // Reading "<Default>", in any letter case, parses defaultText in place of the stored text.
    array.ParseLocked(EqualsNoCase(text, kDefaultMarker) ? defaultText : std::u16string_view(text),
                      defaultPort);
    return true;
  }
  // The legacy pair is used only when the new key is absent and both legacy keys are named and
  // found.
  if (!legacyHostKey || !legacyPortKey || !set) return true;
  std::u16string legacyHost;
  if (!PropertySets::GetText(set, legacyHostKey, legacyHost)) return true;
  const PropertySets::CPropertyValue *port = set->Find(legacyPortKey);
  if (!port) return true;
  // Only unsigned ports are ever written; a signed one counts when it is not negative.
  const bool usable =
      port->Type() == PropertySets::PS_TYPE_UINT32 ||
      (port->Type() == PropertySets::PS_TYPE_INT32 && static_cast<int32_t>(port->Integer()) >= 0);
  if (!usable) return true;
  // Only here is the list replaced; every earlier return leaves it unchanged.
  array.m_hosts.clear();
  array.m_ports.clear();
  array.AddLocked(legacyHost, static_cast<uint32_t>(port->Integer()));
  return true;
}

bool ExchangeIPPortArray(CIPPortArray &array, CPropertySetPtr &set, ExchangeMode mode,
                         const char *key) {
  std::lock_guard<std::mutex> lock(array.m_lock);
  std::u16string text;
  if (!IsReading(mode)) {
    // Any mode other than kNone and kAll writes the list text.
    text = array.m_ipPortMode == CIPPortArray::kNone  ? kNoneMarker
           : array.m_ipPortMode == CIPPortArray::kAll ? kAllMarker
                                                      : array.FormatLocked();
    return ExchangeString(set, mode, key, text, kNoneMarker);
  }
  // Reading goes through the same ExchangeString call, with kNoneMarker passed as its default.
  ExchangeString(set, mode, key, text, kNoneMarker);
  array.m_hosts.clear();
  array.m_ports.clear();
  // Markers match in any letter case, so "<all>" selects kAll. The list is cleared whichever mode
  // is read.
  if (EqualsNoCase(text, kNoneMarker)) {
    array.m_ipPortMode = CIPPortArray::kNone;
  } else if (EqualsNoCase(text, kAllMarker)) {
    array.m_ipPortMode = CIPPortArray::kAll;
  } else {
    array.m_ipPortMode = CIPPortArray::kList;
    // Default port 0, so tokens without a port keep no port and format back unchanged.
    array.ParseLocked(text, 0);
  }
  return true;
}

bool ExchangeAltIPs(CBasicServerArray &array, CPropertySetPtr &set, ExchangeMode mode) {
  static const char kKey[] = "AltIPs";
  std::lock_guard<std::mutex> lock(array.m_lock);
  if (!IsReading(mode)) {
    const std::u16string text = array.FormatLocked();
    // An empty list writes no key at all.
    if (!text.empty()) PropertySets::SetWString(set, kKey, text);
    return true;
  }
  std::u16string text;
  // Without the key the list stays as it was; tokens without a port take 20002.
  if (PropertySets::GetText(set, kKey, text)) array.ParseLocked(text, kAltIPsPort);
  return true;
}

}  // namespace qz::model
