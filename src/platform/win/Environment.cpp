/*
 * Reads an environment variable as UTF-8, growing the buffer until the whole value fits.
 */
#include "platform/Environment.h"

#include <windows.h>

#include <vector>

#include "platform/win/WideText.h"

namespace qz {

bool GetEnvironmentText(const char *name, std::string &value) {
  const std::wstring wide = WidePath(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    // Clearing the error first lets an empty value, which also returns 0, be told apart from a
    // missing variable.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wide.c_str(), buffer.data(), DWORD(buffer.size()));
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    // A result below the buffer size is the copied length. Otherwise it is the size needed, NUL
    // included, and the buffer grows and retries.
    if (n < buffer.size()) {
      buffer[n] = L'\0';
      value = NarrowText(buffer.data());
      return true;
    }
    buffer.resize(n + 1);
  }
}

}  // namespace qz
