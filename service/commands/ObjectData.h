// What a stored object may hold. Its "Data" is a property set in XML under
// "RootXML", as the settings classes write it, and its names are well-formed
// UTF-8. Both are checked before anything is stored, so nothing is handed
// back that the library cannot read, or that differs from what was sent.
#pragma once

#include <string>

namespace qzsettd {

// True when the library's reader takes the text as a property set, or when
// it is the form of an empty set (a lone "RootXML" element with no content),
// which that reader gives back as no set at all.
bool IsPropertySetXml(const std::string &utf8);

// A name (of an object, account, device or value) that may be stored:
// well-formed UTF-8 without U+FFFD. Text that was not UTF-8 reaches the
// service with U+FFFD in place of its bytes, so that character is the one
// trace of the broken name that is left to refuse.
bool IsStorableName(const std::string &utf8);

}  // namespace qzsettd
