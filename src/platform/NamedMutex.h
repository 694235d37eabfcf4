// A Windows named mutex (CreateMutex); on Linux a lock file held with flock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qz {

// Linux: the lock file lives in the user's runtime folder, owner-only.
// Recursive for the owning thread, as a Windows mutex is.
class NamedMutex {
 public:
  // Null when the lock file cannot be created or opened.
  static std::unique_ptr<NamedMutex> Create(const std::string &name);
  // Where the lock file of `name` lives (for tools and tests; empty on Windows).
  static std::string LockFilePath(const std::string &name);

  ~NamedMutex();
  NamedMutex(const NamedMutex &) = delete;
  NamedMutex &operator=(const NamedMutex &) = delete;

  // BasicLockable. The system object excludes other processes; threads of
  // this process are held off by m_threads.
  void lock();
  void unlock();

 private:
  explicit NamedMutex(intptr_t handle) : m_handle(handle) {}
  intptr_t m_handle;  // descriptor of the lock file, or the mutex handle
  std::recursive_mutex m_threads;
  unsigned m_depth = 0;  // guarded by m_threads
};

}  // namespace qz
