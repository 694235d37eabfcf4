/*
 * Reads numbers, text and number arrays from property sets and accepts several stored types for
 * one value. ReadNumberArray calls ReadNumber with the same key on each element set, so elements
 * get the same leniency.
 */
#include "common/SetValues.h"

#include "common/Decimal.h"
#include "platform/TextConv.h"

namespace qzsettd {

using PropertySets::CPropertySetPtr;
using PropertySets::CPropertyValue;

bool ReadNumber(const CPropertySetPtr &set, const char *key, uint32_t &out) {
  if (!set) return false;
  const CPropertyValue *v = set->Find(key);
  if (!v) return false;
  switch (v->Type()) {
    case PropertySets::PS_TYPE_UINT32:
      out = static_cast<uint32_t>(v->Integer());
      return true;
    case PropertySets::PS_TYPE_INT32:
      // A negative i32 such as -1 is refused rather than wrapped to 4294967295.
      if (static_cast<int32_t>(v->Integer()) < 0) return false;
      out = static_cast<uint32_t>(v->Integer());
      return true;
    case PropertySets::PS_TYPE_STRING:
      return ParseDecimal(std::string(v->Narrow()), out);
    case PropertySets::PS_TYPE_WSTRING:
    case PropertySets::PS_TYPE_WSTRING_PRESERVE:
      return ParseDecimal(qz::Utf16ToUtf8(v->Wide()), out);
    default:
      return false;
  }
}

bool ReadUtf8(const CPropertySetPtr &set, const char *key, std::string &out) {
  std::u16string wide;
  if (!set || !PropertySets::GetText(set, key, wide)) return false;
  out = qz::Utf16ToUtf8(wide);
  return true;
}

bool ReadNumberArray(const CPropertySetPtr &set, const char *key, std::vector<uint32_t> &out) {
  CPropertySetPtr list;
  if (!set || !set->GetPropertySet(key, list) || !list) return false;
  // The output is cleared only once the nested set exists, so a false result leaves it as it was.
  out.clear();
  for (const auto &entry : list->GetEntries()) {
    uint32_t value = 0;
    // An entry that is not a set, or whose set has no readable number, is skipped without failing
    // the whole read.
    if (entry.second.NestedSet() && ReadNumber(entry.second.NestedSet(), key, value))
      out.push_back(value);
  }
  return true;
}

}  // namespace qzsettd
