// The root element of every property set written as XML: frames, stored
// object data, error records and the defaults the exports hand out.
#pragma once

#include "qzsett/RootXml.h"

namespace PropertySets {

using qzsett::kRootXml;

}  // namespace PropertySets
