#include "api/Buffers.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "platform/TextConv.h"

namespace qz::api {

bool Utf8ToWide(const char *utf8, std::u16string &out) {
  try {
    out = utf8 ? qz::Utf8ToUtf16(std::string_view(utf8, std::strlen(utf8))) : std::u16string();
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool WideToUtf8Buffer(std::u16string_view wide, char **out, unsigned *length) {
  if (out == nullptr) return false;
  // Only the text up to its first NUL crosses the interface.
  const size_t nul = wide.find(u'\0');
  if (nul != std::u16string_view::npos) wide = wide.substr(0, nul);
  std::string utf8;
  try {
    utf8 = qz::Utf16ToUtf8(wide);
  } catch (const std::bad_alloc &) {
    *out = nullptr;
    return false;
  }
  const size_t size = utf8.size() + 1;
  if (length) *length = static_cast<unsigned>(size);
  char *buffer = static_cast<char *>(std::malloc(size));
  *out = buffer;
  if (buffer == nullptr) return false;
  std::memcpy(buffer, utf8.c_str(), size);
  if (length) *length = static_cast<unsigned>(size - 1);
  return true;
}

bool SetToXmlBuffer(const PropertySets::CPropertySetPtr &set, char **out, unsigned *length) {
  return WideToUtf8Buffer(PropertySets::PropertySetToXml(set, PropertySets::kRootXml), out, length);
}

bool BytesToBuffer(const void *bytes, size_t size, char **out, uint32_t *length) {
  if (out) {
    // malloc(0) may give null; an empty copy still gets a buffer of its own.
    char *buffer = static_cast<char *>(std::malloc(size ? size : 1));
    if (buffer == nullptr) return false;
    if (size) std::memcpy(buffer, bytes, size);
    *out = buffer;
  }
  if (length) *length = static_cast<uint32_t>(size);
  return true;
}

}  // namespace qz::api
