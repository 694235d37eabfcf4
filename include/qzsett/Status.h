// The outcome of a call. Nothing in this API throws: every operation returns
// a Status that describes that call only (the error-state rule of
// qzsett/Session.h), and its outputs are written only when it succeeds.
// Its codes are named in qzsett/Codes.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "qzsett/Codes.h"
#include "qzsett/Export.h"

namespace qzsett {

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
