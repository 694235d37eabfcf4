/*
 * Turns transport failures and local faults into the public error codes and user-facing messages a
 * session reports. Each builder returns a SessionError that carries a code, a message and, for the
 * two size refusals, a byte limit. SettingsSession passes the result to its SetError. There,
 * Record() turns the error into the property set kept as the session's error record. The server
 * text is always the address as the caller typed it, not a resolved host.
 */
#include "client/SessionErrors.h"

#include "platform/TextConv.h"

namespace qz::client {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Shorthand for the UTF-8 to UTF-16 conversion; failure detail arrives as UTF-8 and the messages
// are UTF-16.
std::u16string W(const std::string &text) { return Utf8ToUtf16(text); }

std::u16string Number(uint32_t value) { return W(std::to_string(value)); }

// Only the connect-stage kinds have their own codes. Every other kind, including the reply-stage
// ones that ExchangeError handles, falls to the generic kErrConnecting.
int32_t ConnectCode(NetFailureKind kind) {
  switch (kind) {
    case NetFailureKind::kNameNotResolved:
      return kErrNameNotResolved;
    case NetFailureKind::kRefused:
      return kErrConnectRefused;
    case NetFailureKind::kTimedOut:
      return kErrConnectTimeout;
    case NetFailureKind::kConnectFailed:
      return kErrConnectFailed;
    case NetFailureKind::kTlsTrustFile:
      return kErrTlsTrustFile;
    case NetFailureKind::kTlsNoTrust:
      return kErrTlsNoTrust;
    case NetFailureKind::kTlsNotTrusted:
      return kErrTlsNotTrusted;
    case NetFailureKind::kTlsPinMismatch:
      return kErrTlsPinMismatch;
    case NetFailureKind::kTlsNameMismatch:
      return kErrTlsNameMismatch;
    case NetFailureKind::kTlsHandshake:
      return kErrTlsHandshake;
    default:
      return kErrConnecting;
  }
}

}  // namespace

// The code is not stored in the record; callers keep it apart. "Limit" is written only when
// nonzero, so a cause with no limit leaves the key absent rather than 0.
CPropertySetPtr SessionError::Record() const {
  CPropertySetPtr record = CPropertySet::Create();
  record->SetWString("Msg", message);
  if (limit != 0) record->SetUInt64("Limit", limit);
  return record;
}

// An empty detail gets a fixed fallback phrase. For example, a refused connect to "host:99" with
// detail "refused" reads "Cannot connect to host:99: refused." and has code kErrConnectRefused.
SessionError ConnectError(const std::u16string &server, const NetFailure &why) {
  SessionError error;
  error.code = ConnectCode(why.kind);
  error.message = u"Cannot connect to " + server + u": " +
                  (why.detail.empty() ? u"the connection could not be set up" : W(why.detail)) +
                  u".";
  return error;
}

// Each listed reply-stage kind gets its own code and wording. Only the two size refusals copy
// why.limit, so only they produce a "Limit" in the record.
SessionError ExchangeError(const std::u16string &server, uint16_t command, const NetFailure &why) {
  const std::u16string cmd = u"command " + Number(command);
  const std::u16string detail = W(why.detail);
  SessionError error;
  switch (why.kind) {
    case NetFailureKind::kReplyTimedOut:
      error.code = kErrReplyTimeout;
      error.message =
          u"The service at " + server + u" did not answer " + cmd + u": " + detail + u".";
      break;
    case NetFailureKind::kReplyTooLarge:
      error.code = kErrReplyTooLarge;
      error.message = u"The reply to " + cmd + u" is refused: " + detail + u".";
      error.limit = why.limit;
      break;
    case NetFailureKind::kRequestTooLarge:
      error.code = kErrRequestTooLarge;
      error.message = u"The request (" + cmd + u") is not sent: " + detail + u".";
      error.limit = why.limit;
      break;
    case NetFailureKind::kReplyUnreadable:
      error.code = kErrBadReply;
      error.message = u"The reply to " + cmd + u" cannot be read: " + detail + u".";
      break;
    case NetFailureKind::kOnReadingThread:
      error.code = kErrReadingThread;
      error.message = u"The reply to " + cmd + u" cannot be awaited here: " + detail + u".";
      break;
    case NetFailureKind::kSendFailed:
      error.code = kErrBadRequest;
      error.message = u"The request (" + cmd + u") cannot be sent: " + detail + u".";
      break;
    // Connection lost, and any kind not listed above, lands here. It is the only branch that
    // substitutes text for an empty detail, and it tells the user the session must be reconnected.
    default:
      error.code = kErrConnectionLost;
      error.message = u"The connection to " + server + u" is lost (" +
                      (detail.empty() ? u"no reason known" : detail) +
                      u"); this session cannot be used any more: disconnect and connect again.";
  }
  return error;
}

SessionError LogonError(const std::u16string &server, const NetFailure &why) {
  // Only a lost connection is reported as a cut-off logon. Any other failure gets ExchangeError's
  // wording, with the fixed command number given here shown in the text.
  if (why.kind != NetFailureKind::kConnectionLost) return ExchangeError(server, 37, why);
  SessionError error;
  error.code = kErrLogonCutOff;
  error.message =
      u"The logon to " + server + u" was cut off before its reply: " + W(why.detail) + u".";
  return error;
}

// Used when the address fails to parse or names port 0. The message lists the accepted forms.
SessionError BadAddressError(const std::u16string &server) {
  SessionError error;
  error.code = kErrBadAddress;
  error.message = u"\"" + server +
                  u"\" is not a service address: give HOST, HOST:PORT or [IPv6]:PORT with a port "
                  u"from 1 to 65535.";
  return error;
}

// Shares kErrBadReply with an unreadable reply. Here the reply parsed but lacks a uint32 "ErrCode"
// inside "Result".
SessionError NoStatusError(const std::u16string &server, uint16_t command) {
  SessionError error;
  error.code = kErrBadReply;
  error.message = u"The reply of " + server + u" to command " + Number(command) +
                  u" carries no status (\"Result\").";
  return error;
}

// Reported under the same code as waiting for a reply on the reading thread. Both are calls a
// notification handler must not make.
SessionError DisconnectOnReadingThreadError() {
  SessionError error;
  error.code = kErrReadingThread;
  error.message =
      u"A session cannot be disconnected inside its own notification handler, on the thread that "
      u"reads its replies: return from the handler and disconnect from another thread.";
  return error;
}

}  // namespace qz::client
