// The XML form of a property set: the root carries xmlns:dt bound to the
// datatypes namespace, every scalar carries its dt:dt type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/CSException.h"
#include "core/PropertySet.h"

namespace PropertySets {

constexpr uint32_t kUnlimitedDepth = 0xFFFFFFFFu;
constexpr const char *kDataTypesNamespace = "urn:schemas-microsoft-com:datatypes";
// Deeper documents fail the whole read rather than recurse.
constexpr int kMaxXmlDepth = 256;

// Throws CSWin32Exception (E_INVALIDARG for a zero-length binary, E_FAIL or
// E_OUTOFMEMORY otherwise). maxDepth counts nested-set levels below the root.
std::u16string PropertySetToXml(const CPropertySetPtr &set, const char *rootName,
                                uint32_t maxDepth = kUnlimitedDepth);
// Same text in UTF-8, as the wire carries it (no detour through UTF-16).
std::string PropertySetToXmlUtf8(const CPropertySetPtr &set, const char *rootName,
                                 uint32_t maxDepth = kUnlimitedDepth);

// Malformed text, another root, or a root without element children give an
// empty handle; nothing is thrown.
CPropertySetPtr XmlToPropertySet(std::u16string_view xml, const char *rootName,
                                 bool allowDuplicates = false);
CPropertySetPtr XmlToPropertySetUtf8(std::string_view xml, const char *rootName,
                                     bool allowDuplicates = false);

// COM initialisation modes; there is nothing to initialise here, but callers
// keep their calls and results.
HRESULT InitializeCom(int mode);

}  // namespace PropertySets
