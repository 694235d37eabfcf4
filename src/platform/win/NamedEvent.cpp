/*
 * Opens an existing named event with only the right to set it; an empty name or a failed open
 * gives null.
 */
#include "platform/NamedEvent.h"

#include <windows.h>

#include "platform/win/WideText.h"

namespace qz {

std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string &name) {
  if (name.empty()) return nullptr;
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, WidePath(name).c_str());
  if (!event) return nullptr;
  return std::unique_ptr<NamedEvent>(new NamedEvent(event));
}

NamedEvent::~NamedEvent() { CloseHandle(static_cast<HANDLE>(m_object)); }

void NamedEvent::Set() { SetEvent(static_cast<HANDLE>(m_object)); }

}  // namespace qz
