/*
 * Builds an interprocess lock from flock on a file in RuntimeFolder, combined with a recursive
 * mutex inside the process. lock takes m_threads first, and only the outermost level takes the
 * flock; unlock undoes both in reverse. Calls must therefore pair on the same thread.
 */
#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Folders.h"

namespace qz {

std::string NamedMutex::LockFilePath(const std::string &name) {
  std::string folder = RuntimeFolder();
  if (folder.empty() || name.empty()) return std::string();
  std::string file = name;
  // Slashes become '_' so the name stays a single file inside the folder.
  for (char &c : file) {
    if (c == '/') c = '_';
  }
  return folder + "/" + file + ".lock";
}

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string &name) {
  std::string path = LockFilePath(name);
  if (path.empty()) return nullptr;
  // O_NOFOLLOW refuses a symlink planted at the lock path, 0600 applies only when the file is
  // created, and O_CLOEXEC keeps exec'd children from inheriting the descriptor and with it the
  // lock.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  return std::unique_ptr<NamedMutex>(new NamedMutex(fd));
}

NamedMutex::~NamedMutex() { close(int(m_handle)); }

void NamedMutex::lock() {
  m_threads.lock();
  // flock belongs to the open file, not to the thread, so only the first nesting level takes it.
  if (m_depth++ == 0) {
    // A failed flock leaves only in-process exclusion; logging goes on.
    while (flock(int(m_handle), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

void NamedMutex::unlock() {
  // The file lock is dropped while m_threads is still held, so the depth and the file lock change
  // together.
  if (--m_depth == 0) flock(int(m_handle), LOCK_UN);
  m_threads.unlock();
}

}  // namespace qz
