// Force-included into the Windows test programs only (see CMakeLists.txt):
// the few POSIX calls the shared test sources use, on the Windows runtime.
#pragma once

#include <direct.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <random>
#include <string>

inline int setenv(const char *name, const char *value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char *name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// Replaces the trailing XXXXXX and creates the folder.
inline char *mkdtemp(char *pattern) {
  const size_t length = strlen(pattern);
  if (length < 6) return nullptr;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = length - 6; i < length; ++i) pattern[i] = kLetters[seed() % 36];
    if (_mkdir(pattern) == 0) return pattern;
  }
  return nullptr;
}

inline struct tm *localtime_r(const time_t *t, struct tm *out) {
  return localtime_s(out, t) == 0 ? out : nullptr;
}
inline struct tm *gmtime_r(const time_t *t, struct tm *out) {
  return gmtime_s(out, t) == 0 ? out : nullptr;
}

// File modes are not enforced on Windows, as for root on Linux: tests that
// depend on a denied access look for root.
inline unsigned geteuid() { return 0; }
