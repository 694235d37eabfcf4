/*
 * Opens an existing POSIX named semaphore under the name PosixObjectName builds, and posts it as
 * an event signal; the destructor closes it without unlinking.
 */
#include "platform/NamedEvent.h"

#include <fcntl.h>
#include <semaphore.h>

#include "platform/KernelObjectName.h"

namespace qz {

std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string &name) {
  std::string posixName = PosixObjectName(name);
  if (posixName.empty()) return nullptr;
  // An oflag of 0 opens only, so a semaphore that no monitor created fails here.
  sem_t *sem = sem_open(posixName.c_str(), 0);
  if (sem == SEM_FAILED) return nullptr;
  return std::unique_ptr<NamedEvent>(new NamedEvent(sem));
}

NamedEvent::~NamedEvent() { sem_close(static_cast<sem_t *>(m_object)); }

void NamedEvent::Set() {
  int value = 0;
  sem_t *sem = static_cast<sem_t *>(m_object);
  // Posts only when the value read is zero, so several Sets before one wait leave a single pending
  // signal.
  if (sem_getvalue(sem, &value) == 0 && value > 0) return;
  sem_post(sem);
}

}  // namespace qz
