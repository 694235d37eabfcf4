// The process-wide logger: UTF-16LE log file with rotation into a zip archive,
// and a shared block for errors and warnings that an external monitor watches.
//
// Formats are printf-style UTF-8 (wide texts are converted by the caller).
// A dropped message costs a level check: nothing is formatted, no system call.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Printf.h"

namespace qz {

enum LogLevel : unsigned {
  kLogCritical = 0,
  kLogError = 1,
  kLogWarning = 2,
  kLogInfo = 3,
  kLogDebug = 4,
  kLogTrace = 5,
  kLogTraceAll = 6,
};

constexpr unsigned kLogModuleLogger = 0;   // the logger and the support code
constexpr unsigned kLogModuleApi = 0x22;   // the exported interface
constexpr unsigned kLogModuleShort = 255;  // line without the bracket

// Low four bits of flags are the level. Returns the line length in
// characters, 0 when the message was dropped.
int LogMessage(unsigned flags, unsigned module, uint32_t id, const char *format, ...)
    __attribute__((format(QZ_PRINTF_FORMAT, 4, 5)));

// Level 6, module 0, id 0; only when the trace level is 6.
int LogTrace(const char *format, ...) __attribute__((format(QZ_PRINTF_FORMAT, 1, 2)));

// For call sites whose arguments are costly to compute.
bool LogTraceEnabled() noexcept;
#define QZ_TRACE(...)                                         \
  do {                                                        \
    if (::qz::LogTraceEnabled()) ::qz::LogTrace(__VA_ARGS__); \
  } while (0)

// Configuration, made once at start-up before other threads log.
// Paths are UTF-8 file-system paths; an empty path turns file output off.
void LogConfigureFileOutput(const std::string &path, const std::string &name);
void LogSetFileLevel(unsigned level);
void LogSetTraceLevel(unsigned level);
void LogSetEventSource(const std::string &source, const std::string &appName);

unsigned LogFileLevel() noexcept;
unsigned LogTraceLevel() noexcept;

}  // namespace qz
