// The XML form of a property set: the root carries xmlns:dt bound to the
// datatypes namespace, every scalar carries its dt:dt type.
//
// What the writer produces is well-formed XML 1.0 that a strict parser reads:
// - An element name must be an XML name without a colon, in UTF-8.
// - Text escapes &, <, > and the carriage return (as &#13;, which no parser
//   folds into a line feed).
// - Characters XML 1.0 cannot carry (U+0000-U+001F but tab, line feed and
//   carriage return; U+FFFE; U+FFFF; an unpaired surrogate) are refused in
//   names and values: the whole write fails with E_INVALIDARG and nothing is
//   altered or left out. The reader refuses them in the same way (an empty
//   handle), whether they come raw or as character references.
// - Narrow text is in the code page (UTF-8): broken sequences become U+FFFD.
// - A binary value of length 0 is an empty bin.base64 element and reads back
//   as a binary value of length 0.
// The reader takes base64 strictly: white space is ignored, "=" may only pad
// the end of the last group; anything else drops the value like any other
// unparsable typed value.
#pragma once

#include <cstddef>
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

// Throws CSWin32Exception: E_INVALIDARG for a name or text the form cannot
// carry (see above), E_OUTOFMEMORY. maxDepth counts nested-set levels below
// the root; deeper sets are left out.
std::u16string PropertySetToXml(const CPropertySetPtr &set, const char *rootName,
                                uint32_t maxDepth = kUnlimitedDepth);
// Same text in UTF-8, as the wire carries it (no detour through UTF-16).
std::string PropertySetToXmlUtf8(const CPropertySetPtr &set, const char *rootName,
                                 uint32_t maxDepth = kUnlimitedDepth);

// Malformed text, a DOCTYPE, nesting deeper than kMaxXmlDepth, another root,
// a root without element children, or a refused character give an empty
// handle; nothing is thrown. Broken UTF-8 (or UTF-16) becomes U+FFFD.
CPropertySetPtr XmlToPropertySet(std::u16string_view xml, const char *rootName,
                                 bool allowDuplicates = false);
CPropertySetPtr XmlToPropertySetUtf8(std::string_view xml, const char *rootName,
                                     bool allowDuplicates = false);
// Same, parsing the caller's buffer in place (no copy of the text); the
// buffer holds garbage afterwards. Running out of memory throws
// CSWin32Exception(E_OUTOFMEMORY) here, so that it is not taken for text
// that is not well-formed.
CPropertySetPtr XmlToPropertySetUtf8InPlace(char *buffer, size_t size, const char *rootName,
                                            bool allowDuplicates = false);

// COM initialisation modes; there is nothing to initialise here, but callers
// keep their calls and results.
HRESULT InitializeCom(int mode);

}  // namespace PropertySets
