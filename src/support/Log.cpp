// The free functions of Log.h, all on the process-wide logger.
#include "support/Log.h"

#include <cstdarg>

#include "support/Logger.h"

namespace qz {

int LogMessage(unsigned flags, unsigned module, uint32_t id, const char *format, ...) {
  Logger &logger = Logger::Instance();
  // The level check comes before va_start, so a dropped message is neither formatted nor written.
  if (logger.Drops(flags & 15)) return 0;
  va_list args;
  va_start(args, format);
  int length = logger.MessageV(flags, module, id, format, args);
  va_end(args);
  return length;
}

int LogTrace(const char *format, ...) {
  if (!LogTraceEnabled()) return 0;
  va_list args;
  va_start(args, format);
  // Trace lines go out at level 6 under module 0 with id 0.
  int length = Logger::Instance().MessageV(kLogTraceAll, kLogModuleLogger, 0, format, args);
  va_end(args);
  return length;
}

// True only at trace level 6 or above, the level LogTrace writes at.
bool LogTraceEnabled() noexcept { return Logger::Instance().TraceLevel() >= kLogTraceAll; }

// This and the setters and getters below forward to the process-wide Logger instance.
void LogConfigureFileOutput(const std::string &path, const std::string &name) {
  Logger::Instance().ConfigureFileOutput(path, name);
}
void LogSetFileLevel(unsigned level) { Logger::Instance().SetFileLevel(level); }
void LogSetTraceLevel(unsigned level) { Logger::Instance().SetTraceLevel(level); }
void LogSetEventSource(const std::string &source, const std::string &appName) {
  Logger::Instance().SetEventSource(source, appName);
}

unsigned LogFileLevel() noexcept { return Logger::Instance().FileLevel(); }
unsigned LogTraceLevel() noexcept { return Logger::Instance().TraceLevel(); }

}  // namespace qz
