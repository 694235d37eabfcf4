#include "startup/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qzsettd {
namespace {

// The holder's process id as it wrote it; empty when unreadable.
std::string ReadHolder(int fd) {
  char text[32] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  std::string holder;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) holder += text[i];
  return holder;
}

}  // namespace

bool DataFolderLock::Acquire(const std::string &dataDir, std::string &error) {
  Release();
  const std::string path = dataDir + "/" + kLockFileName;
  // flock belongs to the open file, so a second service in this same
  // process is refused too.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot open the lock file " + path + ": " + strerror(errno);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      const std::string holder = ReadHolder(fd);
      error = "the data folder " + dataDir + " is in use by " +
              (holder.empty() ? std::string("another process") : "process " + holder) +
              " (lock file " + path + ")";
    } else {
      error = "cannot lock " + path + ": " + strerror(err);
    }
    close(fd);
    return false;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
    error = "cannot write " + path + ": " + strerror(errno);
    close(fd);
    return false;
  }
  m_fd = fd;
  m_path = path;
  return true;
}

void DataFolderLock::Release() {
  if (m_fd < 0) return;
  // The file stays: removing it would let a starting service lock a new
  // file while another still holds the old one.
  [[maybe_unused]] const int cleared = ftruncate(m_fd, 0);  // a stale id misleads no one
  close(m_fd);
  m_fd = -1;
}

}  // namespace qzsettd
