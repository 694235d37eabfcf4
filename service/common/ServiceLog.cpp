/*
 * Turns each log call into one line with a level letter, the local time and the escaped message,
 * then passes it to the sink or writes it to standard error. The level is an atomic that is
 * checked before any formatting. The mutex covers only the final write or sink call, which keeps
 * lines whole and orders a sink change against the writes.
 */
#include "common/ServiceLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/TextConv.h"

namespace qzsettd {
namespace {
std::atomic<int> g_level{kSvcInfo};
std::mutex g_writeMutex;
ServiceLogSink g_sink;  // guarded by g_writeMutex

void AppendEscape(std::string &out, const char *format, unsigned value) {
  char escape[12];
  snprintf(escape, sizeof escape, format, value);
  out += escape;
}

}  // namespace

std::string LogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const auto *end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    // Printable ASCII passes through, with each backslash doubled, so any escape in the output can
    // only come from this function.
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\') out += '\\';
      out += char(c);
      ++p;
      continue;
    }
    if (c < 0x80) {
      if (c == '\n')
        out += "\\n";
      else if (c == '\r')
        out += "\\r";
      else if (c == '\t')
        out += "\\t";
      else
        AppendEscape(out, "\\x%02X", c);
      ++p;
      continue;
    }
    // DecodeUtf8 moves p past the sequence it reads, so at..p holds that sequence's bytes; a
    // broken sequence or an encoded surrogate is written byte by byte as \xNN.
    const unsigned char *at = p;
    const char32_t cp = qz::DecodeUtf8(p, end);
    if (qz::IsBrokenUtf8(cp, at, p) || (cp >= 0xD800 && cp <= 0xDFFF)) {
      for (; at < p; ++at) AppendEscape(out, "\\x%02X", *at);
    } else if (cp <= 0x9F || cp == 0x2028 || cp == 0x2029) {
      AppendEscape(out, "\\u%04X", unsigned(cp));
    } else {
      out.append(reinterpret_cast<const char *>(at), size_t(p - at));
    }
  }
  return out;
}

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
  // Longer messages are cut at 2047 bytes, and the buffer is always terminated.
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
  line += LogText(message);
  line += '\n';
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
