// What every catalogue operation is made of: a request built value by value,
// one RunCommand exchange, and reply values copied to outputs only when the
// reply holds them (a missing value leaves its output as it was).
#pragma once

#include <cstdint>
#include <string>

#include "client/SettingsSession.h"
#include "client/catalogue/CatalogueCodes.h"
#include "core/PropertySet.h"

namespace qz::client::catalogue {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

class Request {
 public:
  Request() : m_set(CPropertySet::Create()) {}
  // The caller's set: created when the handle is empty, then filled in place.
  explicit Request(CPropertySetPtr &callerSet) {
    PropertySets::EnsureSet(callerSet);
    m_set = callerSet;
  }

  Request &U32(const char *key, uint32_t value) {
    m_set->SetUInt32(key, value);
    return *this;
  }
  Request &Text(const char *key, const std::u16string &value) {
    m_set->SetWString(key, value);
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
inline void ReadU32(const CPropertySetPtr &reply, const char *key, uint32_t &out) {
  if (reply && reply->GetType(key) == PropertySets::PS_TYPE_UINT32) reply->GetUInt32(key, out);
}
inline void ReadText(const CPropertySetPtr &reply, const char *key, std::u16string &out) {
  PropertySets::GetText(reply, key, out);
}
inline void ReadSet(const CPropertySetPtr &reply, const char *key, CPropertySetPtr &out) {
  if (reply) reply->GetPropertySet(key, out);
}

// Entry records accept an unsigned value or decimal text. True when read.
bool ReadNumber(const CPropertySetPtr &set, const char *key, uint32_t &out);

}  // namespace qz::client::catalogue
