// What every catalogue operation is made of: a request built value by value,
// one RunCommand exchange, and reply values copied to outputs only when the
// reply holds them (a missing value, or a null output, leaves it alone).
#pragma once

#include <cstdint>
#include <string>

#include "client/SettingsSession.h"
#include "cppapi/Internal.h"

namespace qzsett::detail {

using PropertySets::CPropertySet;

class Request {
 public:
  Request() : m_set(CPropertySet::Create()) {}
  // A copy of the caller's set: the caller's own stays as it was.
  explicit Request(const PropertySet &callerSet)
      : m_set(CloneSet(PropertySetAccess::Handle(callerSet))) {
    PropertySets::EnsureSet(m_set);
  }

  Request &U32(const char *key, uint32_t value) {
    m_set->SetUInt32(key, value);
    return *this;
  }
  // A yes/no value travels as 1 or 0.
  Request &Flag(const char *key, bool on) { return U32(key, on ? 1 : 0); }
  // UTF-8 in, wide text on the wire.
  Request &Text(const char *key, const std::string &utf8) {
    m_set->SetWString(key, Wide(utf8));
    return *this;
  }
  Request &Set(const char *key, const CPropertySetPtr &value) {
    m_set->SetPropertySet(key, value);
    return *this;
  }
  const CPropertySetPtr &Get() const { return m_set; }
  CPropertySetPtr &Get() { return m_set; }

 private:
  CPropertySetPtr m_set;
};

// RunCommand with the catalogue's default time-out.
inline bool Run(SettingsSession &session, const Request &request, uint16_t command,
                CPropertySetPtr &reply) {
  return session.RunCommand(request.Get(), command, reply);
}

// Reply readers. Numbers are unsigned 32-bit values.
inline bool Has(const CPropertySetPtr &reply, const char *key, PropertySets::PS_TYPE type) {
  return reply && reply->GetType(key) == type;
}
inline void ReadU32(const CPropertySetPtr &reply, const char *key, uint32_t *out) {
  if (out && Has(reply, key, PropertySets::PS_TYPE_UINT32)) reply->GetUInt32(key, *out);
}
inline void ReadBool(const CPropertySetPtr &reply, const char *key, bool *out) {
  uint32_t value = 0;
  if (out && Has(reply, key, PropertySets::PS_TYPE_UINT32) && reply->GetUInt32(key, value))
    *out = value != 0;
}
inline void ReadText(const CPropertySetPtr &reply, const char *key, std::string *out) {
  std::u16string text;
  if (out && PropertySets::GetText(reply, key, text)) *out = Utf8(text);
}
inline void ReadSet(const CPropertySetPtr &reply, const char *key, PropertySet *out) {
  CPropertySetPtr set;
  if (out && reply && reply->GetPropertySet(key, set)) *out = PropertySetAccess::Copy(set);
}

// Entry records accept an unsigned value or decimal text. True when read.
bool ReadNumber(const CPropertySetPtr &set, const char *key, uint32_t &out);

}  // namespace qzsett::detail
