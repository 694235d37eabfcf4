// The service's own log: one line per event on standard error, with the
// time, the level letter and the message. Lines from several threads never
// interleave, and no text in a message can start a line of its own: names,
// paths and addresses that clients send are written escaped (LogText).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qzsettd {

enum ServiceLogLevel : int { kSvcError = 1, kSvcWarning = 2, kSvcInfo = 3, kSvcDebug = 4 };

// Lines above this level are dropped; kSvcInfo unless set.
void SetServiceLogLevel(int level);
int ServiceLogLevel();

// The message goes through LogText whole, so one call is always one line.
void ServiceLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The text as it may stand in a log line: a backslash becomes "\\", line
// feed, carriage return and tab "\n", "\r", "\t", other control characters
// (C0, DEL, C1) and the Unicode line and paragraph separators "\xNN" or
// "\uNNNN", and each byte that is not part of well-formed UTF-8 "\xNN".
// Printable UTF-8 stays as it is.
std::string LogText(std::string_view text);

// Receives each line that passes the level (without its line end) instead
// of standard error; an empty sink restores standard error. For tests and
// embedders; called under the log's own lock, so it must not log.
using ServiceLogSink = std::function<void(int level, const std::string &line)>;
void SetServiceLogSink(ServiceLogSink sink);

}  // namespace qzsettd
