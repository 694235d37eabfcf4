/*
 * Finds per-user folders on Linux from XDG variables or the home folder, creating them owner-only
 * when asked, and reports module paths and host names. HomeFolder feeds XdgFolder, and WithCreate
 * may then build the result with MakeFolders. An empty string means failure at every step and
 * passes through each later step unchanged. RuntimeFolder accepts a folder only when lstat shows a
 * directory owned by the effective user with no group or other permission bits. ThisModulePath
 * falls back to HostExecutablePath for the main program, and the name functions build on
 * ComputerName.
 */
#include "platform/Folders.h"

#include <dlfcn.h>
#include <link.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace qz {
namespace {

// $HOME counts only when it is absolute; otherwise the password entry of the real uid is used,
// with a 16384-byte buffer that is not grown, so a larger entry gives an empty result.
std::string HomeFolder() {
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  struct passwd pw;
  struct passwd *found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return std::string();
}

// XDG base folder: the variable when it holds an absolute path (relative
// values are invalid by the XDG rules), else the fallback under home.
std::string XdgFolder(const char *variable, const char *fallbackUnderHome) {
  const char *value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  std::string home = HomeFolder();
  if (home.empty()) return home;
  return home + "/" + fallbackUnderHome;
}

// mkdir -p, owner-only for what it creates.
bool MakeFolders(const std::string &path) {
  // Each '/' after the first character, and the end of the path, yields one prefix: "/a/b" tries
  // "/a" and then "/a/b". EEXIST is tolerated for parents that already exist, so the final stat is
  // what proves the whole path is a directory and not a file.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A failed creation also becomes empty, so callers see a single failure signal.
std::string WithCreate(std::string path, bool create) {
  if (path.empty()) return path;
  if (create && !MakeFolders(path)) return std::string();
  return path;
}

}  // namespace

std::string RoamingAppDataFolder(bool create) {
  return WithCreate(XdgFolder("XDG_CONFIG_HOME", ".config"), create);
}

std::string FontsFolder(bool create) {
  std::string data = XdgFolder("XDG_DATA_HOME", ".local/share");
  return WithCreate(data.empty() ? data : data + "/fonts", create);
}

// A folder we own that nobody else can write into, not reached via a link.
static bool IsPrivateFolder(const std::string &path) {
  struct stat st;
  // lstat does not follow links, so a symlink to a directory fails S_ISDIR.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
  std::string folder = "/tmp/qz-" + std::to_string(geteuid());
  // The mkdir result is not needed: an existing folder passes if it meets the check, and one owned
  // by another user or open to others gives an empty result.
  mkdir(folder.c_str(), 0700);
  return IsPrivateFolder(folder) ? folder : std::string();
}

std::string HostExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  while (true) {
    // readlink neither terminates nor reports truncation, so a result that fills the buffer may be
    // cut short; the buffer doubles and the read repeats.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ThisModulePath() {
  Dl_info info;
  struct link_map *map = nullptr;
  // RTLD_DL_LINKMAP also returns the link map of the object that contains this function's own
  // address.
  if (dladdr1(reinterpret_cast<void *>(&ThisModulePath), &info, reinterpret_cast<void **>(&map),
              RTLD_DL_LINKMAP) == 0) {
    return std::string();
  }
  // The main program's link map has an empty name, and dli_fname is then only
  // what argv[0] said; the kernel knows the real path.
  if (!map || !map->l_name || map->l_name[0] == '\0') return HostExecutablePath();
  char *resolved = realpath(map->l_name, nullptr);
  // If realpath fails, the loader's name is returned unresolved.
  if (!resolved) return map->l_name;
  std::string path(resolved);
  std::free(resolved);
  return path;
}

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one less than the zeroed buffer keeps a final NUL even when a long name is truncated
  // without one.
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

std::string FullyQualifiedComputerName() {
  std::string host = ComputerName();
  if (host.empty()) return host;
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_CANONNAME;
  struct addrinfo *result = nullptr;
  // When the lookup fails, the short name stands in for the qualified one.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return host;
  std::string canonical =
      (result->ai_canonname && result->ai_canonname[0]) ? result->ai_canonname : host;
  freeaddrinfo(result);
  return canonical;
}

std::string PrimaryDomainName() {
  std::string full = FullyQualifiedComputerName();
  // Everything after the first dot: "host.a.b" gives "a.b"; a name without a dot gives empty.
  size_t dot = full.find('.');
  return dot == std::string::npos ? std::string() : full.substr(dot + 1);
}

}  // namespace qz
