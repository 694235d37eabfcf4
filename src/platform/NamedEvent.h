// Stands in for a Windows named event (OpenEvent, SetEvent): a POSIX named semaphore.
#pragma once

#include <semaphore.h>

#include <memory>
#include <string>

namespace qz {

// A monitor creates the semaphore; the library only opens it and signals.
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
