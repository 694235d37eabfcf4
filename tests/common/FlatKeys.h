// A property set as sorted lines "Path/Key type value", so expected-keys
// tables compare in one EXPECT_EQ. Texts (narrow or wide) are "s", unsigned
// numbers "u", binary values "b" with their length.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/PropertySetXml.h"
#include "platform/TextConv.h"

namespace testkeys {

inline void Flatten(const PropertySets::CPropertySetPtr &set, const std::string &prefix,
                    std::vector<std::string> &out) {
  for (const auto &[name, value] : set->GetEntries()) {
    const std::string key = prefix + name;
    switch (value.Type()) {
      case PropertySets::PS_TYPE_SET:
        Flatten(value.NestedSet(), key + "/", out);
        break;
      case PropertySets::PS_TYPE_UINT32:
        out.push_back(key + " u " + std::to_string(value.Integer()));
        break;
      case PropertySets::PS_TYPE_STRING:
        out.push_back(key + " s " + std::string(value.Narrow()));
        break;
      case PropertySets::PS_TYPE_WSTRING:
      case PropertySets::PS_TYPE_WSTRING_PRESERVE:
        out.push_back(key + " s " + qz::Utf16ToUtf8(value.Wide()));
        break;
      case PropertySets::PS_TYPE_BINARY:
        out.push_back(key + " b " + std::to_string(value.Blob() ? value.Blob()->Size() : 0));
        break;
      default:
        out.push_back(key + " type " + std::to_string(value.Type()));
    }
  }
}

// Empty (and a failed expectation) when the text does not parse.
inline std::vector<std::string> XmlKeys(const char *xml) {
  std::vector<std::string> lines;
  PropertySets::CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(xml, "RootXML");
  if (!set) {
    ADD_FAILURE() << "unparsable XML";
    return lines;
  }
  Flatten(set, "", lines);
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace testkeys
