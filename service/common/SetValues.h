// Values read from request sets and stored sets, as leniently as clients and
// the settings classes write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PropertySet.h"

namespace qzsettd {

// A number sent as u32, as a non-negative i32 or as decimal text. False,
// with `out` unchanged, when absent or anything else.
bool ReadNumber(const PropertySets::CPropertySetPtr &set, const char *key, uint32_t &out);
// Narrow or wide text, as UTF-8.
bool ReadUtf8(const PropertySets::CPropertySetPtr &set, const char *key, std::string &out);
// A number array as the settings classes write it: the nested set `key`
// holds one set per element ("site0001", ...), each with its number under
// `key`; elements in name order, those without a number skipped. False when
// there is no such nested set.
bool ReadNumberArray(const PropertySets::CPropertySetPtr &set, const char *key,
                     std::vector<uint32_t> &out);

}  // namespace qzsettd
