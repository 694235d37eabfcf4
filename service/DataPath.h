// Confines file names that clients send (export and import) to the service's
// data folder: no "..", no absolute path elsewhere, no symbolic link out.
#pragma once

#include <string>

namespace qzsettd {

// dataDir must exist. On success `resolved` is an absolute path whose folder
// is the data folder or lies below it (all links resolved) and whose last
// component is not a symbolic link. `why` says what was refused.
bool ResolveDataPath(const std::string &dataDir, const std::string &requested,
                     std::string &resolved, std::string &why);

// Writes the bytes to a private temporary file beside the target and renames
// it over the target, so a reader never sees half a file and a link planted
// at the target is replaced, not followed.
bool WriteFileReplacing(const std::string &path, const std::string &bytes, std::string &why);

// Reads a regular file without following a link at its last component.
bool ReadRegularFile(const std::string &path, size_t maxBytes, std::string &bytes, std::string &why);

// Creates the folder and any missing parents with mode 0700.
bool EnsurePrivateDir(const std::string &path, std::string &error);

}  // namespace qzsettd
