/*
 * Reports whether a file or folder exists at a UTF-8 path, based on whether its attributes can be
 * read.
 */
#include "platform/FileAttributes.h"

#include <windows.h>

#include "platform/win/WideText.h"

namespace qz {

bool PathExists(const std::string &path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace qz
