// How text crosses the C interface: UTF-8 in, malloc'd UTF-8 out (released
// with Sett_FreeMem).
#pragma once

#include <string>
#include <string_view>

namespace qz::api {

// NUL-terminated UTF-8 to UTF-16; invalid sequences become U+FFFD. A null
// pointer gives an empty text. False only when the text cannot be stored.
bool Utf8ToWide(const char *utf8, std::u16string &out);

// A malloc'd NUL-terminated UTF-8 copy in *out. length (optional) receives the
// byte count without the NUL. On allocation failure *out is null and the
// result false.
bool WideToUtf8Buffer(std::u16string_view wide, char **out, unsigned *length = nullptr);

}  // namespace qz::api
