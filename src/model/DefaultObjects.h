// The default form of every object type the defaults exports know: the object
// built with its construction values and written in ModeWriteTemplate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PropertySet.h"

namespace qz::model {

// Writes the default of type into set (created when empty). name is used by
// the generic value types only. False, with set untouched, for an unknown type.
bool BuildDefaultObject(uint32_t type, const std::u16string &name,
                        PropertySets::CPropertySetPtr &set);

// Every type BuildDefaultObject knows, in its table's order.
std::vector<uint32_t> DefaultObjectTypes();

// What the object model keeps of a stored object: a fresh object of type
// read from in (ModeRead) and written whole into out (ModeWriteAll). The
// schema generator learns the limits the classes enforce from it. False for
// an unknown type and for the types built without a settings class.
bool RewriteObject(uint32_t type, const PropertySets::CPropertySetPtr &in,
                   PropertySets::CPropertySetPtr &out);

}  // namespace qz::model
