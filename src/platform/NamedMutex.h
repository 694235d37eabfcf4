// Stands in for a Windows named mutex (CreateMutex): a lock file held with flock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace qz {

// Lives in the user's runtime folder, owner-only; recursive for the owning
// thread, as a Windows mutex is.
class NamedMutex {
 public:
  // Null when the lock file cannot be created or opened.
  static std::unique_ptr<NamedMutex> Create(const std::string &name);
  // Where the lock file of `name` lives (for tools and tests).
  static std::string LockFilePath(const std::string &name);

  ~NamedMutex();
  NamedMutex(const NamedMutex &) = delete;
  NamedMutex &operator=(const NamedMutex &) = delete;

  // BasicLockable. flock excludes other processes only; threads of this
  // process are held off by m_threads.
  void lock();
  void unlock();

 private:
  explicit NamedMutex(int fd) : m_fd(fd) {}
  int m_fd;
  std::recursive_mutex m_threads;
  unsigned m_depth = 0;  // guarded by m_threads
};

}  // namespace qz
