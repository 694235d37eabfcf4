// The outcome of a call. Nothing in this API throws: every operation returns
// a Status that describes that call only (the error-state rule of
// qzsett/Session.h), and its outputs are written only when it succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "qzsett/Export.h"

namespace qzsett {

// Every code a Status can hold besides 0. The numbers are those of the C
// interface (qzsett.h, QZSETT_ERR_...); below 1000 any other code is the
// service's own "ErrCode" for the request, and its error record is what the
// service sent.
constexpr int32_t kErrNotLoggedOn = 1;       // the command needs a logon; nothing was sent
constexpr int32_t kErrLocked = 6;            // the object is locked by someone else
constexpr int32_t kErrConnecting = 71;       // connecting failed for a reason not listed below
constexpr int32_t kErrInvalidArgument = 87;  // refused before anything was sent
// This side's own causes: none of them is sent by a service.
constexpr int32_t kErrBadAddress = 1001;       // server is not "host" or "host:port"
constexpr int32_t kErrNameNotResolved = 1002;  // no address for the host name
constexpr int32_t kErrConnectRefused = 1003;   // nothing listens on the port
constexpr int32_t kErrConnectTimeout = 1004;   // no connection or no TLS handshake within 20 s
constexpr int32_t kErrConnectFailed = 1005;    // another system error while connecting
constexpr int32_t kErrTlsTrustFile = 1010;     // "TlsCAFile" cannot be read
constexpr int32_t kErrTlsNoTrust = 1011;       // no trust configured, and the system store does not trust the service
constexpr int32_t kErrTlsNotTrusted = 1012;    // the certificate is not trusted by "TlsCAFile"
constexpr int32_t kErrTlsPinMismatch = 1013;   // the certificate is not the one "TlsPinSHA256" names
constexpr int32_t kErrTlsNameMismatch = 1014;  // trusted, but made out for another name
constexpr int32_t kErrTlsHandshake = 1015;     // another TLS failure (protocol, peer closed)
constexpr int32_t kErrConnectionLost = 1020;   // the connection is gone; every later command says so
constexpr int32_t kErrReplyTimeout = 1021;     // no reply in time; the session goes on
constexpr int32_t kErrReplyTooLarge = 1022;    // the reply is over a size limit (record: "Limit")
constexpr int32_t kErrRequestTooLarge = 1023;  // the request is over a size limit; nothing was sent
constexpr int32_t kErrBadReply = 1024;         // a reply that is corrupt, not XML, or without status
constexpr int32_t kErrLogonCutOff = 1025;      // the connection was lost during the logon
constexpr int32_t kErrReadingThread = 1026;    // called on the session's own reading thread
constexpr int32_t kErrBadRequest = 1027;       // the request cannot be built
constexpr int32_t kErrIncompleteReply = 1028;  // a good reply lacked the value the result depends on
constexpr int32_t kErrDeclined = 1029;         // a good status, but the reply's "Ret" says it was not done
constexpr int32_t kErrInternal = 1030;         // the library failed inside (out of memory, ...)
constexpr int32_t kErrNoImage = 1031;          // icon bytes that are no image to convert (C interface)

class QZSETT_CPP_API Status {
 public:
  // Success.
  Status() = default;
  Status(int32_t code, std::string message, std::string errorXml = std::string())
      : m_code(code), m_message(std::move(message)), m_errorXml(std::move(errorXml)) {}

  bool ok() const { return m_code == 0; }
  explicit operator bool() const { return ok(); }
  // 0 on success; never 0 on failure.
  int32_t code() const { return m_code; }
  // What went wrong, in words: the error record's "Msg" when it has one.
  const std::string &message() const { return m_message; }
  // The error record behind the failure (XML, root "RootXML"): what the
  // service sent as "ErrInfo", or this library's own "Msg"; empty on success.
  const std::string &errorXml() const { return m_errorXml; }

 private:
  int32_t m_code = 0;
  std::string m_message;
  std::string m_errorXml;
};

}  // namespace qzsett
