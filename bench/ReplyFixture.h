// The reply of a large enumeration: objects of twenty values of every kind
// under "Data", as the benchmarks of the XML form and of compression use it.
#pragma once

#include <cstdio>
#include <string>

#include "core/PropertySet.h"
#include "platform/TextConv.h"

namespace qzbench {

// Builds a reply whose "Data" set holds one child set per object, named "Obj" plus the index
// padded to four digits; the default of 10000 gives Obj0000 to Obj9999, and larger indexes simply
// take more digits.
inline PropertySets::CPropertySetPtr MakeReply(uint32_t objects = 10000) {
  using PropertySets::CPropertySet;
  using PropertySets::CPropertySetPtr;
  CPropertySetPtr reply = CPropertySet::Create();
  CPropertySetPtr data = CPropertySet::Create();
  for (uint32_t i = 0; i < objects; ++i) {
    CPropertySetPtr obj = CPropertySet::Create();
    obj->SetUInt32("ID", i);
    obj->SetUInt32("SiteID", 1);
    obj->SetUInt32("Flags", i & 7);
    obj->SetUInt32("MaxSessions", 250);
    obj->SetUInt32("Enabled", 1);
    obj->SetUInt32("Port", 3389);
    obj->SetInt32("Priority", -1);
    // Spreads over negative and positive values: i = 0 gives -5000 and i = 9999 gives 4999.
    obj->SetInt32("Offset", static_cast<int32_t>(i) - 5000);
    obj->SetUInt64("Created", 1700000000000ull + i);
    obj->SetUInt64("Modified", 1700000500000ull + i);
    obj->SetWString("Name", u"TS-SERVER-" + qz::Utf8ToUtf16(std::to_string(i)));
    // Holds <, >, & and double quotes, so the XML form of every object has characters to escape.
    obj->SetWString("Description", u"Terminal server in rack <B> & row \"7\"");
    obj->SetWString("Address", u"10.0.0." + qz::Utf8ToUtf16(std::to_string(i % 250)));
    obj->SetWString("Domain", u"corp.example");
    obj->SetWString("CreatedBy", u"administrator");
    obj->SetWString("Notes", u"", false);
    obj->SetWString("Path", u"C:\\Program Files\\App\\bin", true);
    obj->SetString("Group", "default");
    const uint8_t sid[] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 7, 8, 9, 10};
    obj->SetBinary("SID", sid, sizeof sid);
    CPropertySetPtr audit = CPropertySet::Create();
    audit->SetUInt32("Time", 1700000000u + i);
    obj->SetPropertySet("Audit", audit);
    // Sixteen bytes hold "Obj", the ten digits of the largest uint32_t and the NUL, so snprintf
    // never truncates.
    char name[16];
    std::snprintf(name, sizeof name, "Obj%04u", i);
    data->SetPropertySet(name, obj);
  }
  reply->SetPropertySet("Data", data);
  return reply;
}

}  // namespace qzbench
