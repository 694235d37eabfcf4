// The service's own log: one line per event on standard error, with the
// time, the level letter and the message. Lines from several threads never
// interleave.
#pragma once

#include <functional>
#include <string>

namespace qzsettd {

enum ServiceLogLevel : int { kSvcError = 1, kSvcWarning = 2, kSvcInfo = 3, kSvcDebug = 4 };

// Lines above this level are dropped; kSvcInfo unless set.
void SetServiceLogLevel(int level);
int ServiceLogLevel();

void ServiceLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Receives each line that passes the level (without its line end) instead
// of standard error; an empty sink restores standard error. For tests and
// embedders; called under the log's own lock, so it must not log.
using ServiceLogSink = std::function<void(int level, const std::string &line)>;
void SetServiceLogSink(ServiceLogSink sink);

}  // namespace qzsettd
