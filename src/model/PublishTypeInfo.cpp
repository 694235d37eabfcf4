/*
 * Exchanges the publish type and the "Group" and "Server" ID lists, emptying both lists first when
 * reading.
 */
#include "model/PublishTypeInfo.h"

namespace qz::model {

bool CPublishTypeInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  if (IsReading(mode)) {
    groups.clear();
    servers.clear();
  }
  ExchangeUInt32(set, mode, "PublishType", publishType, 0);
  ExchangeItemList(set, mode, "Group", groups);
  ExchangeItemList(set, mode, "Server", servers);
  return true;
}

}  // namespace qz::model
