/*
 * Lists /proc/self/fd and counts the entries whose link target starts with "socket:"; returns -1
 * when that folder cannot be opened.
 */
#include "common/OpenDescriptors.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace qztest {

int OpenSocketCount() {
  int count = 0;
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent *entry = readdir(dir)) {
    // Skips "." and "..".
    if (entry->d_name[0] == '.') continue;
    std::string path = std::string("/proc/self/fd/") + entry->d_name;
    char target[256] = {};
    // At most 255 bytes are read into a zero-filled buffer, so the target stays terminated for
    // strncmp.
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n > 0 && std::strncmp(target, "socket:", 7) == 0) ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace qztest
