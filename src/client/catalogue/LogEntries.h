// Entry records of the paged logs and of the administrator sessions. Each
// Read takes the entry's keys from one nested set of the reply; a missing key
// leaves its field as it was. Numbers may come as unsigned values or as
// decimal text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PropertySet.h"

namespace qz::client::catalogue {

struct ChangeLogEntry {
  uint32_t ID = 0;
  uint32_t SiteID = 0;
  uint32_t Action = 0;
  uint32_t SessionID = 0;
  std::u16string User;
  uint32_t TableID = 0;
  uint32_t Key = 0;
  uint32_t Time = 0;
  std::u16string Name;
  std::u16string Data;
  std::u16string NextData;

  // True when the set carried an "ID".
  bool Read(const PropertySets::CPropertySetPtr &set);
};

struct MessageEntry {
  uint32_t ID = 0;
  std::u16string FromUser;
  std::u16string ToUser;
  std::u16string Data;
  uint32_t Time = 0;

  bool Read(const PropertySets::CPropertySetPtr &set);
};

struct AdminSessionEntry {
  uint32_t ID = 0;
  uint32_t UserID = 0;
  uint32_t SiteID = 0;
  uint64_t Time = 0;  // travels as decimal text
  uint32_t IP = 0;
  uint32_t State = 0;
  std::u16string ComputerName;
  uint32_t BackupID = 0;

  bool Read(const PropertySets::CPropertySetPtr &set);
};

using ChangeLog = std::vector<ChangeLogEntry>;
using MessageLog = std::vector<MessageEntry>;
using AdminSessions = std::vector<AdminSessionEntry>;

}  // namespace qz::client::catalogue
