// The size check and the move of a full log into the archive.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "support/LogArchive.h"
#include "support/LogLine.h"
#include "support/Logger.h"

namespace qz {

void Logger::CheckRotation() {
  int idle = 0;
  if (!m_rotationBusy.compare_exchange_strong(idle, 1)) return;  // the rotation's own lines land here
  struct GiveBack {
    std::atomic<int> &flag;
    ~GiveBack() {
      int busy = 1;
      flag.compare_exchange_strong(busy, 0);
    }
  } giveBack{m_rotationBusy};

  Settings s = SettingsSnapshot();
  if (s.rotationMode != kLogRotateBySize || s.archivePath.empty() || s.filePath.empty()) return;
  if (access(s.filePath.c_str(), F_OK) != 0) return;

  bool rotate = false;
  {
    WriteLock lock(*this);
    struct stat st;
    if (stat(s.filePath.c_str(), &st) != 0) {
      int error = errno;
      if (error != ENOENT) Message(kLogError, kLogModuleLogger, 0, "Failed to open %s [%d]\n", s.filePath.c_str(), error);
    } else {
      rotate = static_cast<uint64_t>(st.st_size) > MaxSize();
    }
  }
  if (!rotate) return;

  time_t now = static_cast<time_t>(m_clock());
  std::tm utc = {};
  gmtime_r(&now, &utc);
  std::string backup = LogBackupName(s.filePath, utc);

  if (unlink(s.archivePath.c_str()) != 0 && errno != ENOENT) {
    int error = errno;
    Message(kLogError, kLogModuleLogger, 100, "Failed to delete old backup file %s [%d]\n", s.archivePath.c_str(),
            error);
    return;
  }
  {
    WriteLock lock(*this);
    if (rename(s.filePath.c_str(), backup.c_str()) != 0) {
      int error = errno;
      Message(kLogError, kLogModuleLogger, 101, "Failed renaming log file from %s to %s [%d]\n", s.filePath.c_str(),
              backup.c_str(), error);
      return;
    }
  }
  Message(kLogInfo, kLogModuleLogger, 100, "Renaming log file from %s to %s\n", s.filePath.c_str(), backup.c_str());
  // A backup that could not be archived stays on disk rather than being lost.
  if (!AddFileToLogArchive(*this, s.archivePath, backup)) return;
  if (unlink(backup.c_str()) != 0) {
    int error = errno;
    Message(kLogWarning, kLogModuleLogger, 100, "Failed to delete temporary backup file %s [%d]\n", backup.c_str(),
            error);
  }
}

}  // namespace qz
