// UTF-8 <-> the UTF-16 of the Windows "W" functions.
#pragma once

#include <string>

#include "platform/TextConv.h"

namespace qz {

inline std::wstring WidePath(const std::string &utf8) {
  std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

inline std::string NarrowText(const wchar_t *text) {
  std::u16string wide;
  for (; text && *text; ++text) wide.push_back(static_cast<char16_t>(*text));
  return Utf16ToUtf8(wide);
}

}  // namespace qz
