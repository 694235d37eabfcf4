// The "ErrCode" values this service answers with. The client gives 6 its
// meaning (object locked) and reserves 1 for "not logged on" and 71 for
// "connecting"; the rest are this service's choice.
#pragma once

#include <cstdint>

namespace qzsettd {

enum ServiceError : uint32_t {
  kErrNone = 0,
  kErrNotAuthenticated = 1,  // command needs a logon
  kErrLogonFailed = 2,       // unknown user or wrong password
  kErrUnknownCommand = 3,    // command number this service does not serve
  kErrBadRequest = 4,        // a key is missing, mistyped or out of range
  kErrNotFound = 5,          // no object, icon or value with that id or key
  kErrLocked = 6,            // locked by another session; "ErrInfo" names the owner
  kErrExists = 7,            // the wanted id is taken
  kErrPathRefused = 8,       // export or import path outside the exports folder, or a service file
  kErrFile = 9,              // export or import file cannot be written, read or parsed
  kErrStore = 10,            // the database failed
  kErrNotPermitted = 11,     // e.g. logging off another administrator's session
  kErrNotEmpty = 12,         // a published folder that still has children
  kErrInvalidData = 13,      // object data that is not property-set XML under "RootXML"
  kErrTooLarge = 14,         // a request or reply over a size limit; "ErrInfo" names the limit
  kErrLogonBackoff = 15,     // too many failed logons; "ErrInfo" says how long to wait
  kErrNoRight = 16,          // the account lacks the right; "ErrInfo" names "Right" and "Command"
};

}  // namespace qzsettd
