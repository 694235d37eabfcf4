// A list of small records written as key = {"item_0001" = {...}, ...}: the
// form of the user lists, filter entries and server attributes. No template
// descriptor; an element that writes nothing is left out (its number stays
// taken), and so is an empty list. Reading appends one record per nested set,
// in name order.
#pragma once

#include <vector>

#include "model/NumberedList.h"

namespace qz::model {

template <class Entry>
bool ExchangeItemSetList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                         std::vector<Entry> &list) {
  const NumberedListFormat format{key, "item_", ListReading::AllInNameOrder,
                                  EmptyElements::SkippedKeepingNumber};
  ExchangeNumberedList(set, mode, format, list);
  return true;
}

}  // namespace qz::model
