// The Windows event log (ReportEvent); on Linux one line to syslog.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

enum class EventType { Error, Warning, Information };

// Writes "<source>: [<id>] <text>" at the matching syslog priority. The host's
// own syslog identity (openlog) is left untouched.
void ReportEvent(const std::string &source, EventType type, uint32_t id, const std::string &text);

}  // namespace qz
