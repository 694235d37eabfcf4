/*
 * Turns client-supplied names into absolute paths kept inside a folder, and reads, writes and
 * creates the service's files. ResolveDataPath checks in order: the text (empty, NUL, length, any
 * ".." component), then realpath of the root and of the parent folder, the containment test, and
 * lstat of the last component. ResolveExportPath adds a comparison against the service's own
 * files. The remaining functions work on paths already chosen and report failures in the string
 * they are given.
 */
#include "startup/DataPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>

namespace qzsettd {
namespace {

// With a null buffer, realpath allocates its result and the unique_ptr frees it; on failure errno
// is left for the caller's message.
bool RealPath(const std::string &path, std::string &out) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (!real) return false;
  out = real.get();
  return true;
}

// The prefix ends in a slash, so "/data/x2" is not taken as lying below "/data/x"; a root of "/"
// already ends in one.
bool IsSameOrBelow(const std::string &path, const std::string &root) {
  if (path == root) return true;
  const std::string prefix = root == "/" ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ResolveDataPath(const std::string &rootDir, const std::string &requested,
                     std::string &resolved, std::string &why) {
  if (requested.empty() || requested.find('\0') != std::string::npos) {
    why = "empty path";
    return false;
  }
  if (requested.size() > PATH_MAX) {
    why = "path too long";
    return false;
  }
  // Any ".." component is refused outright, whatever it would resolve to.
  size_t start = 0;
  // Splits on '/' and compares each whole component, so "a/../b" is refused while "a..b" and "..."
  // are not. The loop runs once past the last slash, so the final component is checked too.
  while (start <= requested.size()) {
    size_t end = requested.find('/', start);
    if (end == std::string::npos) end = requested.size();
    if (requested.compare(start, end - start, "..") == 0 && end - start == 2) {
      why = "path contains \"..\"";
      return false;
    }
    start = end + 1;
  }
  std::string root;
  if (!RealPath(rootDir, root)) {
    why = "cannot resolve the folder " + rootDir + ": " + strerror(errno);
    return false;
  }
  if (requested.back() == '/') {
    why = "path names a folder";
    return false;
  }
  // An absolute request is kept as it is and judged only by the containment test. For example,
  // "/x" has its slash at 0, giving parent "/" and leaf "x".
  const std::string full = requested[0] == '/' ? requested : root + "/" + requested;
  const size_t slash = full.rfind('/');
  const std::string parent = slash == 0 ? "/" : full.substr(0, slash);
  const std::string leaf = full.substr(slash + 1);
  if (leaf.empty() || leaf == ".") {
    why = "path names a folder";
    return false;
  }
  std::string realParent;
  // Only the parent is resolved, following links, so a linked folder that points outside the root
  // fails the test below. The leaf stays unresolved for the lstat checks.
  if (!RealPath(parent, realParent)) {
    why = "cannot resolve the folder " + parent + ": " + strerror(errno);
    return false;
  }
  if (!IsSameOrBelow(realParent, root)) {
    why = "path lies outside " + root;
    return false;
  }
  resolved = realParent == "/" ? "/" + leaf : realParent + "/" + leaf;
  struct stat st {};
  // When lstat fails, the leaf does not exist yet; that passes both checks, so a new file can be
  // named.
  if (lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    why = resolved + " is a symbolic link";
    return false;
  }
  if (lstat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = resolved + " is not a regular file";
    return false;
  }
  return true;
}

bool ResolveExportPath(const std::string &exportsDir, const std::vector<OwnedFile> &owned,
                       const std::string &requested, std::string &resolved, std::string &why) {
  if (!ResolveDataPath(exportsDir, requested, resolved, why)) return false;
  struct stat target {};
  const bool exists = stat(resolved.c_str(), &target) == 0;
  for (const OwnedFile &file : owned) {
    // Compared by name (the file may not exist yet) and by identity (a hard
    // link has another name).
    const size_t slash = file.path.rfind('/');
    std::string folder;
    // The owned file's folder is resolved the same way as the request's, so the two full names
    // compare like for like.
    const bool sameName =
        slash != std::string::npos &&
        RealPath(slash == 0 ? "/" : file.path.substr(0, slash), folder) &&
        (folder == "/" ? "/" : folder + "/") + file.path.substr(slash + 1) == resolved;
    struct stat mine {};
    const bool sameFile = exists && stat(file.path.c_str(), &mine) == 0 &&
                          mine.st_dev == target.st_dev && mine.st_ino == target.st_ino;
    if (sameName || sameFile) {
      why = resolved + " is " + file.what + " of the service";
      return false;
    }
  }
  return true;
}

bool WriteFileReplacing(const std::string &path, const std::string &bytes, std::string &why) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = "cannot create " + temp + ": " + strerror(errno);
    return false;
  }
  fchmod(fd, 0600);
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += size_t(n);
  }
  // fsync comes before rename, so the target name never points at contents that are not yet on
  // disk. A close error also counts as a write failure.
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    why = "cannot write " + temp + ": " + strerror(err);
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    err = errno;
    unlink(temp.c_str());
    why = "cannot rename " + temp + " to " + path + ": " + strerror(err);
    return false;
  }
  return true;
}

bool ReadRegularFile(const std::string &path, size_t maxBytes, std::string &bytes,
                     std::string &why) {
  // O_NONBLOCK keeps open from waiting on a FIFO, which fstat then refuses. O_NOFOLLOW makes open
  // fail on a link at the last component.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = "cannot open " + path + ": " + strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = path + " is not a regular file";
    return false;
  }
  const std::string tooLarge = path + " is larger than " + std::to_string(maxBytes) + " bytes";
  if (size_t(st.st_size) > maxBytes) {
    close(fd);
    why = tooLarge;
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      why = "cannot read " + path + ": " + strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
    if (bytes.size() > maxBytes) {
      close(fd);
      why = tooLarge;
      return false;
    }
  }
  close(fd);
  return true;
}

bool EnsurePrivateDir(const std::string &path, std::string &error) {
  std::string partial;
  size_t start = 0;
  // Creates each prefix in turn: "/a/b" gives "", "/a" and "/a/b", and the empty one from the
  // leading slash is skipped. EEXIST is accepted, so folders that already exist keep their mode.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    partial = path.substr(0, end);
    start = end + 1;
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create " + partial + ": " + strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = path + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace qzsettd
