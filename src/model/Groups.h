// Server groups and the filters that decide which desktops are offered
// although they are not published.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Exchange.h"
#include "model/PublishTypeInfo.h"

namespace qz::model {

class CGroup {
 public:
  CGroup() = default;
  explicit CGroup(std::u16string name) : m_name(std::move(name)) {}
  virtual ~CGroup() = default;

  // Reading appends to the server list.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_name;
  std::vector<uint32_t> m_servers;
  uint32_t m_enabled = 1;
  int32_t m_id = -1;  // not exchanged
};

class CRDPServersGroup : public CGroup {
 public:
  using CGroup::CGroup;
};

class CNonPublishedDesktopFilters {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_def = 0;
  std::u16string m_ip;  // read up to the first "/" and trimmed when it has one
  CPublishTypeInfo m_publishTo;
};

}  // namespace qz::model
