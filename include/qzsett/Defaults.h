// The default form of every settings object, built locally without a
// session: what a front end starts a new object from.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace qzsett
