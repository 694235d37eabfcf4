// The XML layer's error exception, carrying an HRESULT. It never crosses a
// module boundary: the frame and settings code catch it and report a result.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

class CSException : public std::exception {
 public:
  // Owning pointer form kept for callers that pass exceptions along.
  template <class T>
  using PtrT = std::unique_ptr<T>;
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
