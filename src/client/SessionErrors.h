// The library's own error causes: which code (qzsett.h) a transport failure
// gives, and the error record that names it.
#pragma once

#include <cstdint>
#include <string>

#include "core/PropertySet.h"
#include "net/NetFailure.h"
#include "qzsett.h"

namespace qz::client {

constexpr int32_t kErrNotAuthenticated = QZSETT_ERR_NOT_LOGGED_ON;
constexpr int32_t kErrLocked = QZSETT_ERR_LOCKED;
constexpr int32_t kErrConnecting = QZSETT_ERR_CONNECTING;
constexpr int32_t kErrBadAddress = QZSETT_ERR_BAD_ADDRESS;
constexpr int32_t kErrConnectionLost = QZSETT_ERR_CONNECTION_LOST;
constexpr int32_t kErrBadReply = QZSETT_ERR_BAD_REPLY;
constexpr int32_t kErrLogonCutOff = QZSETT_ERR_LOGON_CUT_OFF;
constexpr int32_t kErrReadingThread = QZSETT_ERR_READING_THREAD;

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
