// The library's own error causes: which code (qzsett.h) a transport failure
// gives, and the error record that names it.
#pragma once

#include <cstdint>
#include <string>

#include "core/PropertySet.h"
#include "net/NetFailure.h"

namespace qz::client {

// The session's error codes (qzsett.h names the same numbers QZSETT_ERR_...;
// the exports check that they agree). Below 1000 a code is the service's,
// except these four; from 1001 each is a cause found on this side.
constexpr int32_t kErrNotAuthenticated = 1;
constexpr int32_t kErrLocked = 6;
constexpr int32_t kErrConnecting = 71;
constexpr int32_t kErrInvalidParameter = 87;  // ERROR_INVALID_PARAMETER: a call's own argument
constexpr int32_t kErrBadAddress = 1001;
constexpr int32_t kErrNameNotResolved = 1002;
constexpr int32_t kErrConnectRefused = 1003;
constexpr int32_t kErrConnectTimeout = 1004;
constexpr int32_t kErrConnectFailed = 1005;
constexpr int32_t kErrTlsTrustFile = 1010;
constexpr int32_t kErrTlsNoTrust = 1011;
constexpr int32_t kErrTlsNotTrusted = 1012;
constexpr int32_t kErrTlsPinMismatch = 1013;
constexpr int32_t kErrTlsNameMismatch = 1014;
constexpr int32_t kErrTlsHandshake = 1015;
constexpr int32_t kErrConnectionLost = 1020;
constexpr int32_t kErrReplyTimeout = 1021;
constexpr int32_t kErrReplyTooLarge = 1022;
constexpr int32_t kErrRequestTooLarge = 1023;
constexpr int32_t kErrBadReply = 1024;
constexpr int32_t kErrLogonCutOff = 1025;
constexpr int32_t kErrReadingThread = 1026;
constexpr int32_t kErrBadRequest = 1027;
constexpr int32_t kErrIncompleteReply = 1028;  // a good reply lacks the value the result depends on
constexpr int32_t kErrDeclined = 1029;  // a good status, but the reply's "Ret" says it was not done
constexpr int32_t kErrInternal = 1030;  // the library failed inside (out of memory, ...)
constexpr int32_t kErrNoImage = 1031;   // icon bytes that are no image to convert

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
