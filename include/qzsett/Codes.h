// Every code a caller can see, once: the library's own (qzsett.h names the
// same numbers QZSETT_ERR_...), those the reference service qzsettd answers
// with, and what Sett_Connect puts in its error argument. The library,
// qzsettd and qzsettctl use these names; the Python package's
// qzsett/codes.py and the web console's lib/Codes.php are generated from
// kCodes (cmake --build build --target update_generated).
#pragma once

#include <cstdint>
#include <string_view>

namespace qzsett {

// The library's codes, as a Status or Sett_GetErrorCode gives them. Below
// 1000 any other code is the service's own "ErrCode" for the request, and
// its error record is what the service sent.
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
constexpr int32_t kErrTlsNoTrust =
    1011;  // no trust configured, and the system store does not trust the service
constexpr int32_t kErrTlsNotTrusted = 1012;   // the certificate is not trusted by "TlsCAFile"
constexpr int32_t kErrTlsPinMismatch = 1013;  // the certificate is not the one "TlsPinSHA256" names
constexpr int32_t kErrTlsNameMismatch = 1014;  // trusted, but made out for another name
constexpr int32_t kErrTlsHandshake = 1015;     // another TLS failure (protocol, peer closed)
constexpr int32_t kErrConnectionLost = 1020;  // the connection is gone; every later command says so
constexpr int32_t kErrReplyTimeout = 1021;    // no reply in time; the session goes on
constexpr int32_t kErrReplyTooLarge = 1022;   // the reply is over a size limit (record: "Limit")
constexpr int32_t kErrRequestTooLarge = 1023;  // the request is over a size limit; nothing was sent
constexpr int32_t kErrBadReply = 1024;       // a reply that is corrupt, not XML, or without status
constexpr int32_t kErrLogonCutOff = 1025;    // the connection was lost during the logon
constexpr int32_t kErrReadingThread = 1026;  // called on the session's own reading thread
constexpr int32_t kErrBadRequest = 1027;     // the request cannot be built
constexpr int32_t kErrIncompleteReply =
    1028;                               // a good reply lacked the value the result depends on
constexpr int32_t kErrDeclined = 1029;  // a good status, but the reply's "Ret" says it was not done
constexpr int32_t kErrInternal = 1030;  // the library failed inside (out of memory, ...)
constexpr int32_t kErrNoImage = 1031;   // icon bytes that are no image to convert (C interface)

// The codes qzsettd answers with besides kErrNotLoggedOn (the command needs
// a logon) and kErrLocked (its record names the owner). Another service may
// answer others.
constexpr int32_t kErrLogonFailed = 2;     // unknown user or wrong password
constexpr int32_t kErrUnknownCommand = 3;  // a command number the service does not serve
constexpr int32_t kErrInvalidRequest = 4;  // a key is missing, mistyped or out of range
constexpr int32_t kErrNotFound = 5;        // no object, icon or value with that id or key
constexpr int32_t kErrExists = 7;          // the wanted id is taken
constexpr int32_t kErrPathRefused =
    8;  // export or import path outside the exports folder, or a service file
constexpr int32_t kErrFile = 9;           // export or import file cannot be written, read or parsed
constexpr int32_t kErrStore = 10;         // the service's database failed
constexpr int32_t kErrNotPermitted = 11;  // e.g. logging off another administrator's session
constexpr int32_t kErrNotEmpty = 12;      // a published folder that still has children
constexpr int32_t kErrInvalidData = 13;  // object data that is not property-set XML under "RootXML"
constexpr int32_t kErrTooLarge =
    14;  // a request or reply over the service's size limit; the record names it
constexpr int32_t kErrLogonBackoff =
    15;  // too many failed logons; the record says how long to wait
constexpr int32_t kErrNoRight =
    16;  // the account lacks the right; the record names "Right" and "Command"
constexpr int32_t kErrStopping =
    17;  // the service is stopping: not carried out, or cut short and rolled back

// What a failed Sett_Connect puts in its error argument (the cause itself
// is the thread's error code).
constexpr int32_t kConnectBadText = -1;      // the strings cannot be converted
constexpr int32_t kConnectNoConnection = 1;  // connecting failed
constexpr int32_t kConnectLogonFailed = 2;   // connected, but the logon failed

enum class CodeGroup : uint32_t {
  kLibrary,  // a Status's code or Sett_GetErrorCode's
  kService,  // an "ErrCode" of qzsettd
  kConnect,  // Sett_Connect's error argument
};

struct CodeInfo {
  int32_t code;
  CodeGroup group;
  std::string_view name;  // upper case, words joined by '_': "NOT_LOGGED_ON"
};

inline constexpr CodeInfo kCodes[] = {
    {kErrNotLoggedOn, CodeGroup::kLibrary, "NOT_LOGGED_ON"},
    {kErrLocked, CodeGroup::kLibrary, "LOCKED"},
    {kErrConnecting, CodeGroup::kLibrary, "CONNECTING"},
    {kErrInvalidArgument, CodeGroup::kLibrary, "INVALID_ARGUMENT"},
    {kErrBadAddress, CodeGroup::kLibrary, "BAD_ADDRESS"},
    {kErrNameNotResolved, CodeGroup::kLibrary, "NAME_NOT_RESOLVED"},
    {kErrConnectRefused, CodeGroup::kLibrary, "CONNECT_REFUSED"},
    {kErrConnectTimeout, CodeGroup::kLibrary, "CONNECT_TIMEOUT"},
    {kErrConnectFailed, CodeGroup::kLibrary, "CONNECT_FAILED"},
    {kErrTlsTrustFile, CodeGroup::kLibrary, "TLS_TRUST_FILE"},
    {kErrTlsNoTrust, CodeGroup::kLibrary, "TLS_NO_TRUST"},
    {kErrTlsNotTrusted, CodeGroup::kLibrary, "TLS_NOT_TRUSTED"},
    {kErrTlsPinMismatch, CodeGroup::kLibrary, "TLS_PIN_MISMATCH"},
    {kErrTlsNameMismatch, CodeGroup::kLibrary, "TLS_NAME_MISMATCH"},
    {kErrTlsHandshake, CodeGroup::kLibrary, "TLS_HANDSHAKE"},
    {kErrConnectionLost, CodeGroup::kLibrary, "CONNECTION_LOST"},
    {kErrReplyTimeout, CodeGroup::kLibrary, "REPLY_TIMEOUT"},
    {kErrReplyTooLarge, CodeGroup::kLibrary, "REPLY_TOO_LARGE"},
    {kErrRequestTooLarge, CodeGroup::kLibrary, "REQUEST_TOO_LARGE"},
    {kErrBadReply, CodeGroup::kLibrary, "BAD_REPLY"},
    {kErrLogonCutOff, CodeGroup::kLibrary, "LOGON_CUT_OFF"},
    {kErrReadingThread, CodeGroup::kLibrary, "READING_THREAD"},
    {kErrBadRequest, CodeGroup::kLibrary, "BAD_REQUEST"},
    {kErrIncompleteReply, CodeGroup::kLibrary, "INCOMPLETE_REPLY"},
    {kErrDeclined, CodeGroup::kLibrary, "DECLINED"},
    {kErrInternal, CodeGroup::kLibrary, "INTERNAL"},
    {kErrNoImage, CodeGroup::kLibrary, "NO_IMAGE"},

    {kErrLogonFailed, CodeGroup::kService, "LOGON_FAILED"},
    {kErrUnknownCommand, CodeGroup::kService, "UNKNOWN_COMMAND"},
    {kErrInvalidRequest, CodeGroup::kService, "INVALID_REQUEST"},
    {kErrNotFound, CodeGroup::kService, "NOT_FOUND"},
    {kErrExists, CodeGroup::kService, "EXISTS"},
    {kErrPathRefused, CodeGroup::kService, "PATH_REFUSED"},
    {kErrFile, CodeGroup::kService, "FILE"},
    {kErrStore, CodeGroup::kService, "STORE"},
    {kErrNotPermitted, CodeGroup::kService, "NOT_PERMITTED"},
    {kErrNotEmpty, CodeGroup::kService, "NOT_EMPTY"},
    {kErrInvalidData, CodeGroup::kService, "INVALID_DATA"},
    {kErrTooLarge, CodeGroup::kService, "TOO_LARGE"},
    {kErrLogonBackoff, CodeGroup::kService, "LOGON_BACKOFF"},
    {kErrNoRight, CodeGroup::kService, "NO_RIGHT"},
    {kErrStopping, CodeGroup::kService, "STOPPING"},

    {kConnectBadText, CodeGroup::kConnect, "BAD_TEXT"},
    {kConnectNoConnection, CodeGroup::kConnect, "NO_CONNECTION"},
    {kConnectLogonFailed, CodeGroup::kConnect, "LOGON_FAILED"},
};

}  // namespace qzsett
