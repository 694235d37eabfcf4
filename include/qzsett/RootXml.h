// The root element of every property set written as XML: frames, stored
// object data, error records and the defaults. The Python package and the
// web console get it from their generated files (qzsett/wire.py,
// lib/Wire.php).
#pragma once

namespace qzsett {

constexpr char kRootXml[] = "RootXML";

}  // namespace qzsett
