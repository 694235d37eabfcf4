// How text and bytes cross the C interface: UTF-8 in, malloc'd UTF-8 or bytes
// out (released with Sett_FreeMem).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/PropertySet.h"

namespace qz::api {

// NUL-terminated UTF-8 to UTF-16; invalid sequences become U+FFFD. A null
// pointer gives an empty text. False only when the text cannot be stored.
bool Utf8ToWide(const char *utf8, std::u16string &out);

// A malloc'd NUL-terminated UTF-8 copy in *out. length (optional) receives the
// byte count without the NUL. On allocation failure *out is null and the
// result false.
bool WideToUtf8Buffer(std::u16string_view wide, char **out, unsigned *length = nullptr);

// The set written as XML under "RootXML" (no depth limit), handed out as
// WideToUtf8Buffer does. Throws what the XML writer throws.
bool SetToXmlBuffer(const PropertySets::CPropertySetPtr &set, char **out,
                    unsigned *length = nullptr);

// A malloc'd copy of size bytes into *out, and size into *length; either
// output may be null (then the copy or the count is dropped). False, with
// nothing written, when the copy cannot be allocated.
bool BytesToBuffer(const void *bytes, size_t size, char **out, uint32_t *length);

}  // namespace qz::api
