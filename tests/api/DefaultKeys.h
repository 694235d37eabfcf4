// The default XML of an object type as sorted lines "Path/Key type value":
// texts are "s" (the XML form does not keep narrow and wide apart), unsigned
// numbers "u", binary values "b" with their length.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/PropertySetXml.h"
#include "qzsett.h"

namespace defaultkeys {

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
        out.push_back(key + " s " + value.Narrow());
        break;
      case PropertySets::PS_TYPE_WSTRING:
      case PropertySets::PS_TYPE_WSTRING_PRESERVE:
        out.push_back(key + " s " + std::string(value.Wide().begin(), value.Wide().end()));
        break;
      case PropertySets::PS_TYPE_BINARY:
        out.push_back(key + " b " + std::to_string(value.Blob() ? value.Blob()->Size() : 0));
        break;
      default:
        out.push_back(key + " type " + std::to_string(value.Type()));
    }
  }
}

inline std::vector<std::string> FromXml(const char *xml) {
  std::vector<std::string> lines;
  PropertySets::CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(xml, "RootXML");
  EXPECT_TRUE(set) << "unparsable XML";
  if (set) Flatten(set, "", lines);
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline std::vector<std::string> OfType(uint32_t type) {
  char *xml = nullptr;
  EXPECT_EQ(Sett_GetDefault(static_cast<int>(type), &xml, nullptr), 1) << "type " << type;
  if (!xml) return {};
  std::vector<std::string> lines = FromXml(xml);
  Sett_FreeMem(xml);
  return lines;
}

inline std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace defaultkeys
