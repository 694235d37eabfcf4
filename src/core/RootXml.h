// The root element of every property set written as XML: frames, stored
// object data, error records and the defaults the exports hand out.
#pragma once

namespace PropertySets {

constexpr char kRootXml[] = "RootXML";

}  // namespace PropertySets
