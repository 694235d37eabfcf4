/*
 * Exchanges server groups and non-published desktop filters with a property set. When a filter's
 * IP is read, only the part before a prefix length is kept, trimmed of white space by the helpers
 * below.
 */
#include "model/Groups.h"

namespace qz::model {

namespace {

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// " 10.0.0.0/8" -> "10.0.0.0"; a text without "/" stays as it is.
void CutAtPrefixLength(std::u16string &ip) {
  const size_t slash = ip.find(u'/');
  if (slash == std::u16string::npos) return;
  ip.erase(slash);
  size_t begin = 0;
  while (begin < ip.size() && IsSpace(ip[begin])) ++begin;
  size_t end = ip.size();
  while (end > begin && IsSpace(ip[end - 1])) --end;
  ip = ip.substr(begin, end - begin);
}

}  // namespace

bool CGroup::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "Name", m_name, u"");
  ExchangeUInt32Array(set, mode, "Servers", m_servers);
  ExchangeUInt32(set, mode, "Enabled", m_enabled, 1);
  return true;
}

bool CNonPublishedDesktopFilters::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "Def", m_def, 0);
  ExchangeString(set, mode, "IP", m_ip, u"");
  // Only on reading; writing stores m_ip unchanged.
  if (IsReading(mode)) CutAtPrefixLength(m_ip);
  m_publishTo.Exchange(set, mode);  // "PublishType", "Group", "Server"
  return true;
}

}  // namespace qz::model
