/*
 * Carries text between the caller's UTF-8 and the library's UTF-16: incoming strings become
 * u16string values, outgoing ones malloc'd NUL-terminated buffers that Sett_FreeMem returns to the
 * same heap.
 */
#include "api/TextBuffers.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/TextConv.h"

namespace qz::api {

bool Utf8ToWide(const char *utf8, std::u16string &out) {
  try {
    out = utf8 ? qz::Utf8ToUtf16(std::string_view(utf8, std::strlen(utf8))) : std::u16string();
    return true;
  } catch (const std::bad_alloc &) {
    // Only allocation failures are caught; any other exception reaches the export's guard.
    return false;
  }
}

bool WideToUtf8Buffer(std::u16string_view wide, char **out, unsigned *length) {
  if (out == nullptr) return false;
  // Only the text up to its first NUL crosses the interface.
  const size_t nul = wide.find(u'\0');
  // Example: u"ab\0c" gives a 3-byte buffer holding "ab" and *length 2.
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

}  // namespace qz::api
