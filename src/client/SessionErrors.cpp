#include "client/SessionErrors.h"

#include "core/TextConv.h"

namespace qz::client {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

std::u16string W(const std::string &text) { return Utf8ToUtf16(text); }

std::u16string Number(uint32_t value) { return W(std::to_string(value)); }

int32_t ConnectCode(NetFailureKind kind) {
  switch (kind) {
    case NetFailureKind::kNameNotResolved: return QZSETT_ERR_NAME_NOT_RESOLVED;
    case NetFailureKind::kRefused: return QZSETT_ERR_CONNECT_REFUSED;
    case NetFailureKind::kTimedOut: return QZSETT_ERR_CONNECT_TIMEOUT;
    case NetFailureKind::kConnectFailed: return QZSETT_ERR_CONNECT_FAILED;
    case NetFailureKind::kTlsTrustFile: return QZSETT_ERR_TLS_TRUST_FILE;
    case NetFailureKind::kTlsNoTrust: return QZSETT_ERR_TLS_NO_TRUST;
    case NetFailureKind::kTlsNotTrusted: return QZSETT_ERR_TLS_NOT_TRUSTED;
    case NetFailureKind::kTlsPinMismatch: return QZSETT_ERR_TLS_PIN_MISMATCH;
    case NetFailureKind::kTlsNameMismatch: return QZSETT_ERR_TLS_NAME_MISMATCH;
    case NetFailureKind::kTlsHandshake: return QZSETT_ERR_TLS_HANDSHAKE;
    default: return QZSETT_ERR_CONNECTING;
  }
}

}  // namespace

CPropertySetPtr SessionError::Record() const {
  CPropertySetPtr record = CPropertySet::Create();
  record->SetWString("Msg", message);
  if (limit != 0) record->SetUInt64("Limit", limit);
  return record;
}

SessionError ConnectError(const std::u16string &server, const NetFailure &why) {
  SessionError error;
  error.code = ConnectCode(why.kind);
  error.message = u"Cannot connect to " + server + u": " +
                  (why.detail.empty() ? u"the connection could not be set up" : W(why.detail)) + u".";
  return error;
}

SessionError ExchangeError(const std::u16string &server, uint16_t command, const NetFailure &why) {
  const std::u16string cmd = u"command " + Number(command);
  const std::u16string detail = W(why.detail);
  SessionError error;
  switch (why.kind) {
    case NetFailureKind::kReplyTimedOut:
      error.code = QZSETT_ERR_REPLY_TIMEOUT;
      error.message = u"The service at " + server + u" did not answer " + cmd + u": " + detail + u".";
      break;
    case NetFailureKind::kReplyTooLarge:
      error.code = QZSETT_ERR_REPLY_TOO_LARGE;
      error.message = u"The reply to " + cmd + u" is refused: " + detail + u".";
      error.limit = why.limit;
      break;
    case NetFailureKind::kRequestTooLarge:
      error.code = QZSETT_ERR_REQUEST_TOO_LARGE;
      error.message = u"The request (" + cmd + u") is not sent: " + detail + u".";
      error.limit = why.limit;
      break;
    case NetFailureKind::kReplyUnreadable:
      error.code = QZSETT_ERR_BAD_REPLY;
      error.message = u"The reply to " + cmd + u" cannot be read: " + detail + u".";
      break;
    case NetFailureKind::kOnReadingThread:
      error.code = QZSETT_ERR_READING_THREAD;
      error.message = u"The reply to " + cmd + u" cannot be awaited here: " + detail + u".";
      break;
    case NetFailureKind::kSendFailed:
      error.code = QZSETT_ERR_BAD_REQUEST;
      error.message = u"The request (" + cmd + u") cannot be sent: " + detail + u".";
      break;
    default:
      error.code = QZSETT_ERR_CONNECTION_LOST;
      error.message = u"The connection to " + server + u" is lost (" +
                      (detail.empty() ? u"no reason known" : detail) +
                      u"); this session cannot be used any more: disconnect and connect again.";
  }
  return error;
}

SessionError LogonError(const std::u16string &server, const NetFailure &why) {
  if (why.kind != NetFailureKind::kConnectionLost) return ExchangeError(server, 37, why);
  SessionError error;
  error.code = QZSETT_ERR_LOGON_CUT_OFF;
  error.message = u"The logon to " + server + u" was cut off before its reply: " + W(why.detail) + u".";
  return error;
}

SessionError BadAddressError(const std::u16string &server) {
  SessionError error;
  error.code = QZSETT_ERR_BAD_ADDRESS;
  error.message = u"\"" + server + u"\" is not a service address: give HOST or HOST:PORT with a port from 1 to 65535.";
  return error;
}

SessionError NoStatusError(const std::u16string &server, uint16_t command) {
  SessionError error;
  error.code = QZSETT_ERR_BAD_REPLY;
  error.message = u"The reply of " + server + u" to command " + Number(command) + u" carries no status (\"Result\").";
  return error;
}

SessionError DisconnectOnReadingThreadError() {
  SessionError error;
  error.code = QZSETT_ERR_READING_THREAD;
  error.message =
      u"Sett_Disconnect cannot run inside the session's own notification handler, on the thread that "
      u"reads its replies: return from the handler and disconnect from another thread.";
  return error;
}

}  // namespace qz::client
