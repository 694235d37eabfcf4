// Records moved by the object commands: a stored object with its audit, an
// icon, and a list of ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PropertySet.h"
#include "model/Exchange.h"
#include "qzsett/Tables.h"

namespace qz::client {

using PropertySets::CPropertySetPtr;

// Tables the client itself fixes.
using qzsett::kTableAdmins;
using qzsett::kTableIcons;
using qzsett::kTablePublished;

struct CSettAudit {
  uint32_t TimeCreate = 0;
  uint32_t TimeLastMod = 0;
  std::u16string AdminCreate;
  std::u16string AdminLastMod;
};

struct CSettObj {
  uint32_t SiteID = 0;
  uint32_t Flags = 0;
  std::u16string Data;
  std::u16string Name;
  CSettAudit audit;

  // ModeRead reads; any other mode writes.
  void ExchangeObject(CPropertySetPtr &set, model::ExchangeMode mode, bool withAudit);
  void ExchangeAuditCreate(CPropertySetPtr &set, model::ExchangeMode mode);
  void ExchangeAuditModify(CPropertySetPtr &set, model::ExchangeMode mode);
  // After a create the last modification is the creation.
  void CreatedIsLastModified();
};

struct IconRecord {
  uint32_t id = 0;
  std::vector<uint8_t> bytes;
  std::u16string md5;
};

using IdList = std::vector<uint32_t>;

// "Obj%04d": at least four digits.
std::string CacheEntryName(uint32_t id);

}  // namespace qz::client
