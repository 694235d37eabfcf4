/*
 * Checks and performs the file access behind export and import. ResolveDataPath turns a name sent
 * by a client into an absolute path whose folder, once realpath has resolved every link, is the
 * data folder or lies below it. It refuses names that would leave the folder or that name a
 * folder, a link or a special file. WriteFileReplacing and ReadRegularFile then work on that path:
 * writing goes through a temporary file and a rename, and reading checks the file type on the open
 * descriptor. EnsurePrivateDir creates the data folder itself.
 */
#include "DataPath.h"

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

// Wraps realpath so the buffer it allocates is freed on every path; false whenever realpath fails,
// for example when a component does not exist.
bool RealPath(const std::string &path, std::string &out) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (!real) return false;
  out = real.get();
  return true;
}

// Compares whole components, because the prefix carries the trailing slash. With root "/data",
// "/data/x" is below it but "/database" is not. A root of "/" already ends in a slash, so every
// absolute path lies below it.
bool IsSameOrBelow(const std::string &path, const std::string &root) {
  if (path == root) return true;
  const std::string prefix = root == "/" ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ResolveDataPath(const std::string &dataDir, const std::string &requested,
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
  // Visits each slash-separated component; the `<=` also visits the empty component after a
  // trailing slash. In "a/../b" the second component is exactly "..", so the name is refused
  // before any lookup.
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
  // The canonical root is what the parent is compared with, so a data folder reached through a
  // link still matches.
  if (!RealPath(dataDir, root)) {
    why = "data folder missing";
    return false;
  }
  if (requested.back() == '/') {
    why = "path names a folder";
    return false;
  }
  // A relative name is taken from the data folder. For "exp/out.xml" with root "/srv/d", parent is
  // "/srv/d/exp" and leaf is "out.xml". An absolute name passes only if its parent resolves into
  // the root.
  const std::string full = requested[0] == '/' ? requested : root + "/" + requested;
  const size_t slash = full.rfind('/');
  const std::string parent = slash == 0 ? "/" : full.substr(0, slash);
  const std::string leaf = full.substr(slash + 1);
  if (leaf.empty() || leaf == ".") {
    why = "path names a folder";
    return false;
  }
  std::string realParent;
  // Only the parent is resolved, since the leaf may not exist yet for an export. Links in the
  // parent are followed here; the leaf is checked separately below.
  if (!RealPath(parent, realParent)) {
    why = "folder does not exist";
    return false;
  }
  if (!IsSameOrBelow(realParent, root)) {
    why = "path lies outside the data folder";
    return false;
  }
  resolved = realParent == "/" ? "/" + leaf : realParent + "/" + leaf;
  struct stat st {};
  // lstat does not follow the leaf, so a link there is refused even when it points inside. A leaf
  // that does not exist passes both checks.
  if (lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    why = "path is a symbolic link";
    return false;
  }
  if (lstat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = "path is not a regular file";
    return false;
  }
  return true;
}

// The temporary file sits in the target's folder, so the rename stays on one filesystem and
// replaces the target in a single step.
bool WriteFileReplacing(const std::string &path, const std::string &bytes, std::string &why) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = "cannot create the file";
    return false;
  }
  fchmod(fd, 0600);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += size_t(n);
  }
  // fsync runs before the rename. close is still attempted after an earlier failure, so the
  // descriptor is not leaked.
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    why = "cannot write the file";
    return false;
  }
  return true;
}

bool ReadRegularFile(const std::string &path, size_t maxBytes, std::string &bytes,
                     std::string &why) {
  // O_NONBLOCK keeps open from hanging on a FIFO at the path; the fstat check then rejects the
  // FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = "cannot open the file";
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = "not a regular file";
    return false;
  }
  // The stat size is only a first check. The read loop checks again, because the file can grow
  // while it is being read.
  if (size_t(st.st_size) > maxBytes) {
    close(fd);
    why = "file too large";
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      close(fd);
      why = "cannot read the file";
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
    if (bytes.size() > maxBytes) {
      close(fd);
      why = "file too large";
      return false;
    }
  }
  close(fd);
  return true;
}

// Creates each prefix in turn: for "/a/b" it tries "/a", then "/a/b". The empty prefix before a
// leading slash is skipped. EEXIST is accepted, so folders that already exist keep their mode.
bool EnsurePrivateDir(const std::string &path, std::string &error) {
  std::string partial;
  size_t start = 0;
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
  // EEXIST is also reported for a file of that name, so the final stat confirms that the path is a
  // folder.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = path + " is not a folder";
    return false;
  }
  return true;
}


}  // namespace qzsettd
