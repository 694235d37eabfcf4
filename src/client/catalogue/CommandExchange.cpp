/*
 * Reads a number from an entry record that may hold it either as an unsigned 32-bit value or as
 * decimal text.
 */
#include "client/catalogue/CommandExchange.h"

#include "model/Exchange.h"

namespace qz::client::catalogue {

bool ReadNumber(const CPropertySetPtr &set, const char *key, uint32_t &out) {
  if (!set) return false;
  if (set->GetType(key) == PropertySets::PS_TYPE_UINT32) return set->GetUInt32(key, out);
  // Any other type, including an absent key, goes to the text reader, and its result becomes the
  // return value.
  return model::GetUInt32FromText(set, key, out);
}

}  // namespace qz::client::catalogue
