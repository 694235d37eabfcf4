#include "api/ConnectFailure.h"

#include "client/SessionErrors.h"
#include "qzsett.h"

namespace qz::api {

// The header's numbers are the session's.
namespace codes = qz::client;
static_assert(QZSETT_ERR_NOT_LOGGED_ON == codes::kErrNotAuthenticated && QZSETT_ERR_LOCKED == codes::kErrLocked &&
              QZSETT_ERR_CONNECTING == codes::kErrConnecting &&
              QZSETT_ERR_INVALID_ARGUMENT == codes::kErrInvalidParameter);
static_assert(QZSETT_ERR_BAD_ADDRESS == codes::kErrBadAddress &&
              QZSETT_ERR_NAME_NOT_RESOLVED == codes::kErrNameNotResolved &&
              QZSETT_ERR_CONNECT_REFUSED == codes::kErrConnectRefused &&
              QZSETT_ERR_CONNECT_TIMEOUT == codes::kErrConnectTimeout &&
              QZSETT_ERR_CONNECT_FAILED == codes::kErrConnectFailed);
static_assert(QZSETT_ERR_TLS_TRUST_FILE == codes::kErrTlsTrustFile && QZSETT_ERR_TLS_NO_TRUST == codes::kErrTlsNoTrust &&
              QZSETT_ERR_TLS_NOT_TRUSTED == codes::kErrTlsNotTrusted &&
              QZSETT_ERR_TLS_PIN_MISMATCH == codes::kErrTlsPinMismatch &&
              QZSETT_ERR_TLS_NAME_MISMATCH == codes::kErrTlsNameMismatch &&
              QZSETT_ERR_TLS_HANDSHAKE == codes::kErrTlsHandshake);
static_assert(QZSETT_ERR_CONNECTION_LOST == codes::kErrConnectionLost &&
              QZSETT_ERR_REPLY_TIMEOUT == codes::kErrReplyTimeout &&
              QZSETT_ERR_REPLY_TOO_LARGE == codes::kErrReplyTooLarge &&
              QZSETT_ERR_REQUEST_TOO_LARGE == codes::kErrRequestTooLarge &&
              QZSETT_ERR_BAD_REPLY == codes::kErrBadReply && QZSETT_ERR_LOGON_CUT_OFF == codes::kErrLogonCutOff &&
              QZSETT_ERR_READING_THREAD == codes::kErrReadingThread &&
              QZSETT_ERR_BAD_REQUEST == codes::kErrBadRequest &&
              QZSETT_ERR_INCOMPLETE_REPLY == codes::kErrIncompleteReply);

namespace {

struct Failure {
  bool present = false;
  int32_t code = 0;
  PropertySets::CPropertySetPtr record;
};

// Each thread's own: a connect failure is the caller's, like errno.
thread_local Failure t_failure;

}  // namespace

void RememberConnectFailure(int32_t code, const PropertySets::CPropertySetPtr &record) {
  t_failure.present = true;
  t_failure.code = code;
  t_failure.record = record;
}

void ForgetConnectFailure() { t_failure = Failure{}; }

bool LastConnectFailure(int32_t &code, PropertySets::CPropertySetPtr &record) {
  if (!t_failure.present) return false;
  code = t_failure.code;
  record = t_failure.record;
  return true;
}

}  // namespace qz::api
