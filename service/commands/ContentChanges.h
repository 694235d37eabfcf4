// The object-change notifications that replacing the store's content
// (an import) amounts to: one per object or icon created, changed or
// removed, and one per table and site whose single values changed.
#pragma once

#include <cstddef>
#include <vector>

#include "commands/CommandProcessor.h"
#include "store/StoreXml.h"

namespace qzsettd {

// Above maxDetailed changes, one change per table and site touched (ID 0)
// stands for all of that table's: watchers reload it rather than receive
// thousands of messages.
std::vector<ObjectChange> ContentChanges(const StoreContent &before, const StoreContent &after,
                                         size_t maxDetailed);

}  // namespace qzsettd
