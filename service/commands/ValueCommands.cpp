// Single values by table, site and key, as update batches store them.
#include "commands/CommandCall.h"
#include "store/StoreXml.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

// SiteID defaults to 0 when absent. Each stored value becomes one property of Data, named by its
// key.
void CommandProcessor::Call::GetTableData() {
  uint32_t table = 0, site = 0;
  if (!U32("Table", table)) return;
  OptU32("SiteID", site);
  std::vector<ValueRecord> values;
  if (!m_store.ListValues(table, site, values)) {
    FailStore();
    return;
  }
  CPropertySetPtr data = CPropertySet::Create();
  for (const ValueRecord &v : values) PutValue(*data, v.key.c_str(), v);
  Reply().SetPropertySet("Data", data);
}

// A missing key fails with kErrNotFound, and a store error fails through FailStore.
void CommandProcessor::Call::GetGenValue() {
  uint32_t table = 0, site = 0;
  std::string key;
  if (!U32("Table", table) || !Text("Key", key)) return;
  OptU32("SiteID", site);
  ValueRecord value;
  switch (m_store.GetValue(table, site, key, value)) {
    case StoreStatus::kOk:
      break;
    case StoreStatus::kNotFound:
      Fail(kErrNotFound, "No value \"" + key + "\" in table " + std::to_string(table) + ".");
      return;
    default:
      FailStore();
      return;
  }
  uint32_t number = value.number;
  // Only number values are returned. A value of any other type fails with kErrInvalidRequest
  // instead of being converted.
  if (value.type != ValueType::kNumber) {
    Fail(kErrInvalidRequest, "Value \"" + key + "\" is not a number.");
    return;
  }
  Reply().SetUInt32("Data", number);
}

}  // namespace qzsettd
