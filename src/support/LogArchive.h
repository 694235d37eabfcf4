// Adds a rotated log file to the zip archive (minizip).
#pragma once

#include <string>

namespace qz {

class Logger;

// Opens the archive (creating it owner-only, or adding to an existing one)
// and stores `file` under its bare name, deflated at the default level and
// stamped with its last-write time in local time. Reports through `logger`.
bool AddFileToLogArchive(Logger &logger, const std::string &archivePath, const std::string &file);

}  // namespace qz
