// The library's own error causes: which code (qzsett/Codes.h) a transport failure
// gives, and the error record that names it.
#pragma once

#include <cstdint>
#include <string>

#include "core/PropertySet.h"
#include "net/NetFailure.h"
#include "qzsett/Codes.h"

namespace qz::client {

// The session's error codes are the public ones (qzsett/Codes.h).
using qzsett::kErrBadAddress;
using qzsett::kErrBadReply;
using qzsett::kErrBadRequest;
using qzsett::kErrConnectFailed;
using qzsett::kErrConnecting;
using qzsett::kErrConnectionLost;
using qzsett::kErrConnectRefused;
using qzsett::kErrConnectTimeout;
using qzsett::kErrDeclined;
using qzsett::kErrIncompleteReply;
using qzsett::kErrInternal;
using qzsett::kErrInvalidArgument;
using qzsett::kErrLocked;
using qzsett::kErrLogonCutOff;
using qzsett::kErrNameNotResolved;
using qzsett::kErrNoImage;
using qzsett::kErrNotLoggedOn;
using qzsett::kErrReadingThread;
using qzsett::kErrReplyTimeout;
using qzsett::kErrReplyTooLarge;
using qzsett::kErrRequestTooLarge;
using qzsett::kErrTlsHandshake;
using qzsett::kErrTlsNameMismatch;
using qzsett::kErrTlsNoTrust;
using qzsett::kErrTlsNotTrusted;
using qzsett::kErrTlsPinMismatch;
using qzsett::kErrTlsTrustFile;

// One cause: its code and the record's "Msg" (and "Limit" for the size limits).
struct SessionError {
  int32_t code = 0;
  std::u16string message;
  uint64_t limit = 0;  // bytes; 0 when the cause has none

  PropertySets::CPropertySetPtr Record() const;
};

// A connect that failed (server as the caller gave it).
SessionError ConnectError(const std::u16string &server, const NetFailure &why);
// A command whose exchange failed without a reply status.
SessionError ExchangeError(const std::u16string &server, uint16_t command, const NetFailure &why);
// The logon's exchange failed: a lost connection is a logon cut off.
SessionError LogonError(const std::u16string &server, const NetFailure &why);
SessionError BadAddressError(const std::u16string &server);
SessionError NoStatusError(const std::u16string &server, uint16_t command);
SessionError DisconnectOnReadingThreadError();

}  // namespace qz::client
