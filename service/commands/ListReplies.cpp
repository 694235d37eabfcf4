/*
 * Builds the entry names and number lists used by list replies. EntryName appends a ten-digit
 * zero-padded id to a prefix, and PutNumberList writes values under "item_N" keys in a nested set.
 */
#include "commands/ListReplies.h"

#include <cstdio>

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

std::string EntryName(const char *prefix, uint32_t id) {
  char digits[16];
  // Ten digits cover every uint32_t, up to 4294967295. Example: prefix "Msg" and id 42 give
  // "Msg0000000042".
  snprintf(digits, sizeof digits, "%010u", id);
  return std::string(prefix) + digits;
}

void PutNumberList(CPropertySet &set, const char *key, const std::vector<uint32_t> &values) {
  if (values.empty()) return;
  CPropertySetPtr list = CPropertySet::Create();
  for (size_t i = 0; i < values.size(); ++i)
    list->SetUInt32(("item_" + std::to_string(i)).c_str(), values[i]);
  set.SetPropertySet(key, list);
}

}  // namespace qzsettd
