// Reads the XML form of a property set: pugixml parses the text in place and
// the set is built straight from its tree, which is freed as it is read.
#pragma once

#include <cstddef>

#include "core/PropertySet.h"

namespace PropertySets {

// The buffer (UTF-8, size bytes; the text ends at the first NUL) is parsed in
// place and holds garbage afterwards. An empty handle for text that is not
// well-formed, holds a DOCTYPE, nests deeper than kMaxXmlDepth, has another
// root, a root without element children, or a name or value with a character
// XML cannot carry. std::bad_alloc passes through.
CPropertySetPtr ReadXmlInPlace(char *buffer, size_t size, const char *rootName,
                               bool allowDuplicates);

}  // namespace PropertySets
