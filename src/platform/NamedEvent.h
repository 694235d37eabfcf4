// Stands in for a Windows named event opened for EVENT_MODIFY_STATE
// (OpenEvent, SetEvent): a POSIX named semaphore that a monitor creates.
#pragma once

#include <semaphore.h>

#include <memory>
#include <string>

namespace qz {

class NamedEvent {
 public:
  // Opens, never creates: null when no monitor made the event.
  static std::unique_ptr<NamedEvent> Open(const std::string &name);

  ~NamedEvent();
  NamedEvent(const NamedEvent &) = delete;
  NamedEvent &operator=(const NamedEvent &) = delete;

  // Signals it; like an event (not a counter) it stays at one when already set.
  void Set();

 private:
  explicit NamedEvent(sem_t *sem) : m_sem(sem) {}
  sem_t *m_sem;
};

}  // namespace qz
