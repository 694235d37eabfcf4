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
  // Only the text up to its first NUL crosses the interface. Plain ASCII
  // goes straight into a buffer of its size in one pass; anything else is
  // measured from where it starts and the buffer resized once.
  char *buffer = static_cast<char *>(std::malloc(wide.size() + 1));
  *out = buffer;
  if (buffer == nullptr) return false;
  size_t size = qz::WriteAsciiPrefix(wide, buffer);
  if (size < wide.size() && wide[size] != 0) {
    const std::u16string_view rest = wide.substr(size);
    const qz::Utf8Extent extent = qz::MeasureUtf8(rest, true);
    char *grown = static_cast<char *>(std::realloc(buffer, size + extent.bytes + 1));
    if (grown == nullptr) {
      std::free(buffer);
      *out = nullptr;
      return false;
    }
    *out = buffer = grown;
    qz::WriteUtf8(rest.substr(0, extent.units), buffer + size);
    size += extent.bytes;
  }
  buffer[size] = '\0';
  if (length) *length = static_cast<unsigned>(size);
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
