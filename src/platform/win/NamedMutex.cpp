/*
 * Wraps a named kernel mutex shared between processes. A per-object thread lock comes first, and a
 * depth count makes only the lock that raises it from zero wait on the kernel mutex.
 */
#include "platform/NamedMutex.h"

#include <windows.h>

#include "platform/win/WideText.h"

namespace qz {

// No file backs the mutex here.
std::string NamedMutex::LockFilePath(const std::string &) { return std::string(); }

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string &name) {
  if (name.empty()) return nullptr;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, WidePath(name).c_str());
  if (!mutex) return nullptr;
  return std::unique_ptr<NamedMutex>(new NamedMutex(reinterpret_cast<intptr_t>(mutex)));
}

NamedMutex::~NamedMutex() { CloseHandle(reinterpret_cast<HANDLE>(m_handle)); }

void NamedMutex::lock() {
  m_threads.lock();
  // An owner that died without releasing leaves it abandoned: ours now.
  if (m_depth++ == 0) WaitForSingleObject(reinterpret_cast<HANDLE>(m_handle), INFINITE);
}

void NamedMutex::unlock() {
  // Only the unlock that brings the depth back to zero releases the kernel mutex, before the
  // thread lock is let go.
  if (--m_depth == 0) ReleaseMutex(reinterpret_cast<HANDLE>(m_handle));
  m_threads.unlock();
}

}  // namespace qz
