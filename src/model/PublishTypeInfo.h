// Where a resource is published: to the groups of "Group" (type 1) or to the
// servers of "Server" (type 2). Shared by the published-resource blocks and the
// filters of non-published desktops.
#pragma once

#include <cstdint>
#include <vector>

#include "model/Exchange.h"

namespace qz::model {

struct CPublishTypeInfo {
  uint32_t publishType = 0;
  std::vector<uint32_t> groups;
  std::vector<uint32_t> servers;

  // Reading replaces both lists.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

}  // namespace qz::model
