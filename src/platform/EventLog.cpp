/*
 * Writes one line to syslog under the user facility, at a priority that matches the event type.
 */
#include "platform/EventLog.h"

#include <syslog.h>

namespace qz {

void ReportEvent(const std::string &source, EventType type, uint32_t id, const std::string &text) {
  int priority = LOG_USER;
  switch (type) {
    case EventType::Error:
      priority |= LOG_ERR;
      break;
    case EventType::Warning:
      priority |= LOG_WARNING;
      break;
    case EventType::Information:
      priority |= LOG_INFO;
      break;
  }
  // The texts pass through %s, so any percent signs in them are printed as they are.
  syslog(priority, "%s: [%u] %s", source.c_str(), static_cast<unsigned>(id), text.c_str());
}

}  // namespace qz
