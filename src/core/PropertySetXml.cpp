/*
 * Converts property sets to XML text and back, in UTF-8 or UTF-16, by handing each call to
 * WriteXmlUtf8, WriteXmlUtf16 or ReadXmlInPlace. Running out of memory is handled two ways: the
 * writers and the in-place reader rethrow it as CSWin32Exception(E_OUTOFMEMORY), while the copying
 * readers return an empty handle. UTF-16 input is converted to UTF-8 before parsing.
 */
#include "core/PropertySetXml.h"

#include <new>

#include "core/XmlText.h"
#include "core/XmlReader.h"
#include "core/XmlWriter.h"
#include "platform/TextConv.h"

namespace PropertySets {

std::string PropertySetToXmlUtf8(const CPropertySetPtr &set, const char *rootName,
                                 uint32_t maxDepth) {
  try {
    return WriteXmlUtf8(set, rootName, maxDepth);
  } catch (const std::bad_alloc &) {
    throw CSWin32Exception(E_OUTOFMEMORY);
  }
}

std::u16string PropertySetToXml(const CPropertySetPtr &set, const char *rootName,
                                uint32_t maxDepth) {
  try {
    return WriteXmlUtf16(set, rootName, maxDepth);
  } catch (const std::bad_alloc &) {
    throw CSWin32Exception(E_OUTOFMEMORY);
  }
}

CPropertySetPtr XmlToPropertySetUtf8(std::string_view xml, const char *rootName,
                                     bool allowDuplicates) {
  try {
    std::string buffer(xml);  // the one copy: pugixml parses it in place
    return ReadXmlInPlace(buffer.data(), buffer.size(), rootName, allowDuplicates);
  } catch (const std::bad_alloc &) {
    return {};
  }
}

// The parser works on the caller's buffer directly, so the caller must not expect its contents
// unchanged after the call.
CPropertySetPtr XmlToPropertySetUtf8InPlace(char *buffer, size_t size, const char *rootName,
                                            bool allowDuplicates) {
  try {
    return ReadXmlInPlace(buffer, size, rootName, allowDuplicates);
  } catch (const std::bad_alloc &) {
    throw CSWin32Exception(E_OUTOFMEMORY);
  }
}

CPropertySetPtr XmlToPropertySet(std::u16string_view xml, const char *rootName,
                                 bool allowDuplicates) {
  try {
    // The conversion already produces an owned buffer that the in-place reader can parse, so no
    // second copy is made.
    std::string buffer = xmltext::Utf16ToUtf8(xml);
    return ReadXmlInPlace(buffer.data(), buffer.size(), rootName, allowDuplicates);
  } catch (const std::bad_alloc &) {
    return {};
  }
}

HRESULT InitializeCom(int mode) {
  switch (mode) {
    case 1:
    case 2:
    case 3:
      return S_OK;
    default:
      return 0;
  }
}

}  // namespace PropertySets
