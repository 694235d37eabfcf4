// The store's content as property sets: single values as typed entries,
// and the whole store as one XML document for export and import.
#pragma once

#include <string>
#include <vector>

#include "core/PropertySet.h"
#include "store/SettStore.h"

namespace qzsettd {

// Keys become element names in XML, so only names XML accepts are stored.
bool IsValidValueKey(const std::string &key);

// Writes the value under `name`: a number, a wide text, or the nested set.
void PutValue(PropertySets::CPropertySet &set, const char *name, const ValueRecord &value);
// Reads a value sent as u32, narrow or wide text, or nested set.
bool ValueFromProperty(const PropertySets::CPropertyValue &property, ValueRecord &out);

struct StoreContent {
  std::vector<ObjectRecord> objects;
  std::vector<IconRecord> icons;
  std::vector<ValueRecord> values;
};

// UTF-8 XML of the whole content; false when it cannot be written.
bool ContentToXml(const StoreContent &content, std::string &xml);
// Checks every record (keys, ids, icon hashes recomputed) and fails on the
// first bad one, naming it in `why`.
bool ContentFromXml(const std::string &xml, StoreContent &content, std::string &why);

bool IconMd5Hex(const std::string &bytes, std::string &out);

}  // namespace qzsettd
