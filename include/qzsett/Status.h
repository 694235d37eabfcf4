// The outcome of a call. Nothing in this API throws: every operation returns
// a Status, and its outputs are written only when it succeeds (the
// exceptions say so where they are declared).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "qzsett/Export.h"

namespace qzsett {

// Error codes that come from this side of the connection. Every other
// non-zero code is the service's "ErrCode" for the request.
constexpr int32_t kErrNotLoggedOn = 1;        // the command needs a logon; nothing was sent
constexpr int32_t kErrLocked = 6;             // the object is locked by someone else
constexpr int32_t kErrConnecting = 71;        // the service could not be reached
constexpr int32_t kErrInvalidArgument = 87;   // refused before anything was sent
constexpr int32_t kErrConnectionLost = 1020;  // the connection is gone; every later command says so
constexpr int32_t kErrReplyTimeout = 1021;    // no reply in time; the session goes on
constexpr int32_t kErrIncompleteReply = 1028; // a good reply lacked the value the result depends on
// 1001 to 1099 are all this side's causes, each with its "Msg": qzsett.h
// lists them (QZSETT_ERR_...), from a refused connect to a reply over the
// size limit.
constexpr int32_t kErrNoAnswer = -2;          // no reply, and no cause known
constexpr int32_t kErrInternal = -3;          // the library failed inside (out of memory, ...)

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
  // service sent as "ErrInfo", or this library's own "Msg"; empty when the
  // failure has none.
  const std::string &errorXml() const { return m_errorXml; }

 private:
  int32_t m_code = 0;
  std::string m_message;
  std::string m_errorXml;
};

}  // namespace qzsett
