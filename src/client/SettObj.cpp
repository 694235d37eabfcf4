/*
 * Moves a stored object's fields between a CSettObj and a property set in either direction,
 * depending on the exchange mode. In read mode, each absent or unconvertible key leaves its field
 * as it was, so a partial set only updates what it carries. Numbers are read either as stored
 * uint32 values or as decimal text. CacheEntryName builds the key under which one object is
 * cached.
 */
#include "client/SettObj.h"

#include <charconv>
#include <cstdio>

#include "model/Exchange.h"

namespace qz::client {

namespace {

using model::ExchangeMode;
using model::IsReading;

// A number is taken as an unsigned value, else as decimal text; absent leaves the field.
void MoveUInt32(CPropertySetPtr &set, ExchangeMode mode, const char *key, uint32_t &field) {
  // A null set gives a null value, so reading from no set changes nothing.
  if (IsReading(mode)) {
    // One look-up for the common case: cached gets read every key.
    const PropertySets::CPropertyValue *value = set ? set->Find(key) : nullptr;
    if (!value) return;
    if (value->Type() == PropertySets::PS_TYPE_UINT32) {
      field = static_cast<uint32_t>(value->Integer());
      return;
    }
    // Parsing into a copy keeps the field untouched when the text is not a valid number.
    uint32_t v = field;
    if (model::GetUInt32FromText(set, key, v)) field = v;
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

// Without withAudit only SiteID, Name, Data and Flags move. The audit pair helpers move just one
// side of the audit each.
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

// Copies the creation admin and time over the last-modified pair, so a freshly created object
// shows one consistent audit.
void CSettObj::CreatedIsLastModified() {
  audit.AdminLastMod = audit.AdminCreate;
  audit.TimeLastMod = audit.TimeCreate;
}

// For example, 7 gives "Obj0007" and 12345 gives "Obj12345"; longer numbers are never cut.
std::string CacheEntryName(uint32_t id) {
  // "Obj%04u" without printf: every cached get looks one up.
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
  const size_t count = static_cast<size_t>(end - digits);
  std::string name = "Obj";
  if (count < 4) name.append(4 - count, '0');
  name.append(digits, count);
  return name;
}

}  // namespace qz::client
