// A list of small records written as key = {"item_0001" = {...}, ...}: the
// form of the user lists, filter entries and server attributes. No template
// descriptor; an element that writes nothing is left out, and so is an empty
// list. Reading appends one record per nested set, in name order.
#pragma once

#include <vector>

#include "model/Exchange.h"

namespace qz::model {

template <class Entry>
bool ExchangeItemSetList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                         std::vector<Entry> &list) {
  if (IsReading(mode)) {
    CPropertySetPtr items;
    if (!set || !set->GetPropertySet(key, items)) return true;
    PropertySets::CPropertySetEnum names(items);
    while (names.Next()) {
      CPropertySetPtr element;
      if (!names.GetPropertySet(element)) continue;  // not a record
      Entry entry;
      entry.Exchange(element, ModeRead);
      list.push_back(std::move(entry));
    }
    return true;
  }
  CPropertySetPtr items = PropertySets::CPropertySet::Create();
  for (size_t i = 0; i < list.size(); ++i) {
    CPropertySetPtr element = PropertySets::CPropertySet::Create();
    list[i].Exchange(element, mode);
    if (!element->Empty())
      items->SetPropertySet(IndexedName("item_", static_cast<uint32_t>(i + 1)).c_str(), element);
  }
  if (!items->Empty()) {
    PropertySets::EnsureSet(set);
    set->SetPropertySet(key, items);
  }
  return true;
}

}  // namespace qz::model
