// One service per data folder: an exclusive lock on a file in it, held for
// as long as the object lives. Two services on one folder would share the
// store and the accounts without knowing of each other (colliding ids,
// one clearing the other's locks).
#pragma once

#include <string>

namespace qzsettd {

constexpr const char *kLockFileName = "qzsettd.lock";

class DataFolderLock {
 public:
  DataFolderLock() = default;
  ~DataFolderLock() { Release(); }
  DataFolderLock(const DataFolderLock &) = delete;
  DataFolderLock &operator=(const DataFolderLock &) = delete;

  // Takes the lock without waiting and writes this process's id into the
  // lock file. When another holder has it, `error` names that process.
  bool Acquire(const std::string &dataDir, std::string &error);
  void Release();
  const std::string &Path() const { return m_path; }

 private:
  int m_fd = -1;
  std::string m_path;
};

}  // namespace qzsettd
