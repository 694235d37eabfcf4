// The "Data" of a stored object: a property set in XML under "RootXML", as
// the settings classes write it. Checked before it is stored, so nothing is
// handed back that the library cannot read.
#pragma once

#include <string>

namespace qzsettd {

// True when the library's reader takes the text as a property set, or when
// it is the form of an empty set (a lone "RootXML" element with no content),
// which that reader gives back as no set at all.
bool IsPropertySetXml(const std::string &utf8);

}  // namespace qzsettd
