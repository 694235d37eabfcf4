// The "ErrCode" values this service answers with: the public list's
// (qzsett/Codes.h), where the client's names for 1 and 6 are kept.
#pragma once

#include <cstdint>

#include "qzsett/Codes.h"

namespace qzsettd {

constexpr uint32_t kErrNone = 0;
using qzsett::kErrExists;
using qzsett::kErrFile;
using qzsett::kErrInvalidData;
using qzsett::kErrInvalidRequest;
using qzsett::kErrLocked;
using qzsett::kErrLogonBackoff;
using qzsett::kErrLogonFailed;
using qzsett::kErrNoRight;
using qzsett::kErrNotEmpty;
using qzsett::kErrNotFound;
using qzsett::kErrNotLoggedOn;
using qzsett::kErrNotPermitted;
using qzsett::kErrPathRefused;
using qzsett::kErrStopping;
using qzsett::kErrStore;
using qzsett::kErrTooLarge;
using qzsett::kErrUnknownCommand;

}  // namespace qzsettd
