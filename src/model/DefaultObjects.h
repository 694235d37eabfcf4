// The default form of every object type the defaults exports know: the object
// built with its construction values and written in ModeWriteTemplate.
#pragma once

#include <cstdint>
#include <string>

#include "core/PropertySet.h"

namespace qz::model {

// Writes the default of type into set (created when empty). name is used by
// the generic value types only. False, with set untouched, for an unknown type.
bool BuildDefaultObject(uint32_t type, const std::u16string &name,
                        PropertySets::CPropertySetPtr &set);

}  // namespace qz::model
