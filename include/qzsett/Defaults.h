// The default form of every settings object, built locally without a
// session: what a front end starts a new object from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qzsett/Export.h"
#include "qzsett/PropertySet.h"
#include "qzsett/Status.h"

namespace qzsett {

// An object type of the defaults export (the numbers of Sett_GetDefault);
// name is used by the generic value types only. kErrInvalidArgument for an
// unknown type.
QZSETT_CPP_API Status GetDefault(uint32_t objectType, const std::string &name, PropertySet *out);
// A published object's default by kind (the numbers of Sett_GetPubDefault).
QZSETT_CPP_API Status GetPubDefault(uint32_t kind, PropertySet *out);

// The schema of every settings object as JSON text (share/qzsett/schema.json,
// described in docs/schema.md): per object type and published kind, each key
// with its type, default, kind, limits, label and help. Static storage; never
// empty.
QZSETT_CPP_API std::string_view SettingsSchema();

}  // namespace qzsett
