#include "platform/EventLog.h"

#include <windows.h>

#include "platform/win/WideText.h"

// <windows.h> maps ReportEvent to ReportEventA; ours keeps its name.
#undef ReportEvent

namespace qz {

// Registers the source for the one call; the event viewer shows the text as
// the message's only insertion string.
void ReportEvent(const std::string &source, EventType type, uint32_t id, const std::string &text) {
  HANDLE log = RegisterEventSourceW(nullptr, WidePath(source).c_str());
  if (!log) return;
  WORD kind = EVENTLOG_INFORMATION_TYPE;
  switch (type) {
    case EventType::Error:
      kind = EVENTLOG_ERROR_TYPE;
      break;
    case EventType::Warning:
      kind = EVENTLOG_WARNING_TYPE;
      break;
    case EventType::Information:
      kind = EVENTLOG_INFORMATION_TYPE;
      break;
  }
  const std::wstring wide = WidePath(text);
  const wchar_t *strings[1] = {wide.c_str()};
  ReportEventW(log, kind, 0, id, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

}  // namespace qz
