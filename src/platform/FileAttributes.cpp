/*
 * Checks that a path exists using stat. Any stat failure counts as absent.
 */
#include "platform/FileAttributes.h"

#include <sys/stat.h>

namespace qz {

bool PathExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace qz
