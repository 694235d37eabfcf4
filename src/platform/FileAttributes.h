// Stands in for GetFileAttributes where only existence matters.
#pragma once

#include <string>

namespace qz {

// True when the path names a file, folder or anything else that exists.
bool PathExists(const std::string &path);

}  // namespace qz
