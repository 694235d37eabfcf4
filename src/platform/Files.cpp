/*
 * File operations on POSIX descriptors that return 0 on success or an errno value on failure.
 * Writes go through WriteAllTo, which keeps going after partial writes and retries EINTR.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qz {

static int WriteAllTo(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write sets no errno, so EIO is reported for it.
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int AppendToFile(const std::string &path, const std::string &prefixIfEmpty,
                 const std::string &bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  struct stat st;
  // The prefix is written only when the file is empty at open. If fstat fails, the file is treated
  // as not empty.
  const bool empty = fstat(fd, &st) == 0 && st.st_size == 0;
  const int result = WriteAllTo(fd, empty ? prefixIfEmpty + bytes : bytes);
  close(fd);
  return result;
}

int WriteWholeFile(const std::string &path, const void *bytes, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int result = WriteAllTo(fd, std::string(static_cast<const char *>(bytes), size));
  if (close(fd) != 0 && result == 0) result = errno;
  // A failed write or close removes the file rather than leave partial content. O_TRUNC had
  // already discarded the old content.
  if (result != 0) unlink(path.c_str());
  return result;
}

int CreateNewFile(const std::string &path) {
  // O_EXCL fails with EEXIST when the path already exists, so only one caller can create it.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

int ReadWholeFile(const std::string &path, size_t maxSize, std::string &bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  // Anything that is not a regular file, or is larger than maxSize, gives EFBIG before any read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxSize) {
    close(fd);
    return EFBIG;
  }
  bytes.clear();
  char buffer[8192];
  int result = 0;
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = errno;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    // The file may grow while it is read, so the limit is checked again.
    if (bytes.size() > maxSize) {
      result = EFBIG;
      break;
    }
  }
  close(fd);
  return result;
}

int GetFileStatus(const std::string &path, FileStatus &status) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  status.folder = S_ISDIR(st.st_mode);
  status.size = static_cast<uint64_t>(st.st_size);
  // Whole seconds only.
  status.modified = st.st_mtime;
  return 0;
}

int RemoveFile(const std::string &path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

int RenameFile(const std::string &from, const std::string &to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Mode 0700 gives access to the owner alone, less the umask.
int MakeFolder(const char *path) { return mkdir(path, 0700) == 0 ? 0 : errno; }

}  // namespace qz
