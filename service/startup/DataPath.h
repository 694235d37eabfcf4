// Confines file names that clients send (export and import) to the
// service's exports folder: no "..", no absolute path elsewhere, no symbolic
// link out, and never one of the service's own files.
#pragma once

#include <string>
#include <vector>

namespace qzsettd {

// Export and import files live in this folder of the data folder.
constexpr const char *kExportsFolderName = "exports";

// A file the service keeps for itself, and what it is (for refusals).
struct OwnedFile {
  std::string path;
  std::string what;
};

// rootDir must exist. On success `resolved` is an absolute path whose folder
// is rootDir or lies below it (all links resolved) and whose last component
// is not a symbolic link; a relative name is taken inside rootDir. `why`
// says what was refused.
bool ResolveDataPath(const std::string &rootDir, const std::string &requested,
                     std::string &resolved, std::string &why);

// ResolveDataPath inside exportsDir, refusing any path that is, or is a
// hard link to, one of the owned files.
bool ResolveExportPath(const std::string &exportsDir, const std::vector<OwnedFile> &owned,
                       const std::string &requested, std::string &resolved, std::string &why);

// Writes the bytes to a private temporary file beside the target and renames
// it over the target, so a reader never sees half a file and a link planted
// at the target is replaced, not followed. `why` names the file and the
// system's error.
bool WriteFileReplacing(const std::string &path, const std::string &bytes, std::string &why);

// Reads a regular file without following a link at its last component.
bool ReadRegularFile(const std::string &path, size_t maxBytes, std::string &bytes,
                     std::string &why);

// Creates the folder and any missing parents with mode 0700.
bool EnsurePrivateDir(const std::string &path, std::string &error);

}  // namespace qzsettd
