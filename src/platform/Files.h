// The few file operations the logger, its archive and the settings paths
// need, with UTF-8 path names on both systems. Results are 0 or an errno
// value; what this code creates is owner-only where the system has modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace qz {

// The folder separator this system's paths are written with.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Appends bytes in one write; a file that was empty (or new) gets
// prefixIfEmpty first. Creates the file.
int AppendToFile(const std::string &path, const std::string &prefixIfEmpty,
                 const std::string &bytes);
// Creates or truncates a file with the usual mode (0666 less the umask) and
// writes it whole; a file left half-written is removed.
int WriteWholeFile(const std::string &path, const void *bytes, size_t size);
// Creates an empty file; EEXIST when there is one.
int CreateNewFile(const std::string &path);
// Reads a regular file of at most maxSize bytes whole.
int ReadWholeFile(const std::string &path, size_t maxSize, std::string &bytes);

struct FileStatus {
  bool folder = false;
  uint64_t size = 0;
  time_t modified = 0;
};
int GetFileStatus(const std::string &path, FileStatus &status);

int RemoveFile(const std::string &path);
// Replaces an existing target.
int RenameFile(const std::string &from, const std::string &to);
// One folder level; EEXIST when something is there already. Allocates
// nothing (Linux: async-signal-safe), for crash reports.
int MakeFolder(const char *path);

}  // namespace qz
