// Shapes shared by the catalogue's list replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/PropertySet.h"

namespace qzsettd {

// A page of a log holds at most this many entries, and stops adding
// entries once their texts pass the byte budget, so a reply stays far
// below the frame limit; the client asks again from the last id it got.
constexpr uint32_t kMaxPageEntries = 1000;
constexpr size_t kPageByteBudget = 8u * 1024u * 1024u;

// Clients walk a set's names in name order, so entries are named with the
// id zero-padded to ten digits: name order is id order.
std::string EntryName(const char *prefix, uint32_t id);

// A list of numbers as "item_0", "item_1", ...; nothing for an empty list.
void PutNumberList(PropertySets::CPropertySet &set, const char *key,
                   const std::vector<uint32_t> &values);

}  // namespace qzsettd
