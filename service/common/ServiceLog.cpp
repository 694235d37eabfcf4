#include "common/ServiceLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace qzsettd {
namespace {
std::atomic<int> g_level{kSvcInfo};
std::mutex g_writeMutex;
ServiceLogSink g_sink;  // guarded by g_writeMutex
}  // namespace

void SetServiceLogLevel(int level) { g_level = level; }

void SetServiceLogSink(ServiceLogSink sink) {
  std::lock_guard<std::mutex> lock(g_writeMutex);
  g_sink = std::move(sink);
}
int ServiceLogLevel() { return g_level.load(); }

void ServiceLog(int level, const char *format, ...) {
  if (level > g_level.load()) return;
  char message[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);

  const char letters[] = "CEWID";
  const char letter = level >= 0 && level <= 4 ? letters[level] : 'T';
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

  std::string line;
  line.reserve(64 + sizeof message);
  line += '[';
  line += letter;
  line += "] ";
  line += stamp;
  line += " qzsettd: ";
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::lock_guard<std::mutex> lock(g_writeMutex);
  if (g_sink) {
    line.pop_back();
    g_sink(level, line);
    return;
  }
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

}  // namespace qzsettd
