// Numbers the catalogue fixes on its own side: local error codes (the
// service's codes come in its replies) and the table of client devices.
#pragma once

#include <cstdint>

#include "client/SessionErrors.h"

namespace qz::client::catalogue {

using qz::client::kErrIncompleteReply;  // 1028: a good reply lacks the value the result depends on
constexpr int32_t kErrInvalidArgument = 87;  // refused before anything is sent

// Client devices: the table of the device forms and of the device enumeration.
constexpr uint32_t kTableDevices = 21;

}  // namespace qz::client::catalogue
