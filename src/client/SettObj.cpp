#include "client/SettObj.h"

#include <cstdio>

#include "model/Exchange.h"

namespace qz::client {

namespace {

using model::ExchangeMode;
using model::IsReading;

// A number is taken as an unsigned value, else as decimal text; absent leaves the field.
void MoveUInt32(CPropertySetPtr &set, ExchangeMode mode, const char *key, uint32_t &field) {
  if (IsReading(mode)) {
    if (!set) return;
    uint32_t v = field;
    if (set->GetType(key) == PropertySets::PS_TYPE_UINT32 && set->GetUInt32(key, v)) {
      field = v;
    } else if (model::GetUInt32FromText(set, key, v)) {
      field = v;
    }
    return;
  }
  PropertySets::SetUInt32(set, key, field);
}

void MoveText(CPropertySetPtr &set, ExchangeMode mode, const char *key, std::u16string &field) {
  if (IsReading(mode)) {
    std::u16string v;
    if (PropertySets::GetText(set, key, v)) field = std::move(v);
    return;
  }
  PropertySets::SetWString(set, key, field);
}

}  // namespace

void CSettObj::ExchangeObject(CPropertySetPtr &set, ExchangeMode mode, bool withAudit) {
  MoveUInt32(set, mode, "SiteID", SiteID);
  MoveText(set, mode, "Name", Name);
  MoveText(set, mode, "Data", Data);
  MoveUInt32(set, mode, "Flags", Flags);
  if (withAudit) {
    MoveText(set, mode, "AdminCreate", audit.AdminCreate);
    MoveText(set, mode, "AdminLastMod", audit.AdminLastMod);
    MoveUInt32(set, mode, "TimeCreate", audit.TimeCreate);
    MoveUInt32(set, mode, "TimeLastMod", audit.TimeLastMod);
  }
}

void CSettObj::ExchangeAuditCreate(CPropertySetPtr &set, ExchangeMode mode) {
  MoveText(set, mode, "AdminCreate", audit.AdminCreate);
  MoveUInt32(set, mode, "TimeCreate", audit.TimeCreate);
}

void CSettObj::ExchangeAuditModify(CPropertySetPtr &set, ExchangeMode mode) {
  MoveText(set, mode, "AdminLastMod", audit.AdminLastMod);
  MoveUInt32(set, mode, "TimeLastMod", audit.TimeLastMod);
}

void CSettObj::CreatedIsLastModified() {
  audit.AdminLastMod = audit.AdminCreate;
  audit.TimeLastMod = audit.TimeCreate;
}

std::string CacheEntryName(uint32_t id) {
  char name[24];
  std::snprintf(name, sizeof name, "Obj%04u", id);
  return name;
}

}  // namespace qz::client
