// Streams the XML form of a property set straight into one buffer, in UTF-8
// or UTF-16, without building a document tree first.
#pragma once

#include <cstdint>
#include <string>

#include "core/PropertySet.h"

namespace PropertySets {

// Throws CSWin32Exception(E_INVALIDARG) when a name is not an element name or
// a text holds a character XML cannot carry (see XmlText.h); the whole write
// fails, nothing is left out silently. std::bad_alloc passes through.
std::string WriteXmlUtf8(const CPropertySetPtr &set, const char *rootName, uint32_t maxDepth);
std::u16string WriteXmlUtf16(const CPropertySetPtr &set, const char *rootName, uint32_t maxDepth);

}  // namespace PropertySets
