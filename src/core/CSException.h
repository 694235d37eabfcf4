// The XML layer's error exception, carrying an HRESULT. It never crosses a
// module boundary: the frame and settings code catch it and report a result.
#pragma once

#include <exception>

#include "platform/WinError.h"

class CSException : public std::exception {
 public:
  const char *what() const noexcept override { return "CSException"; }
};

class CSWin32Exception : public CSException {
 public:
  explicit CSWin32Exception(HRESULT hr) noexcept : m_hr(hr) {}
  HRESULT GetHResult() const noexcept { return m_hr; }
  const char *what() const noexcept override { return "CSWin32Exception"; }

 private:
  HRESULT m_hr;
};
