// A Windows named event (OpenEvent, SetEvent); on Linux a POSIX named semaphore.
#pragma once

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
  explicit NamedEvent(void *object) : m_object(object) {}
  void *m_object;  // sem_t, or the event handle
};

}  // namespace qz
