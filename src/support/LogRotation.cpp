// The size check and the move of a full log into the archive.
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "support/LogArchive.h"
#include "support/LogLine.h"
#include "support/Logger.h"

namespace qz {

// Rotation runs for one caller at a time: the busy flag is claimed by compare-and-swap, and a
// caller that finds it taken returns at once.
void Logger::CheckRotation() {
  int idle = 0;
  if (!m_rotationBusy.compare_exchange_strong(idle, 1))
    return;  // the rotation's own lines land here
  // The guard's destructor hands the flag back on every return path below.
  struct GiveBack {
    std::atomic<int> &flag;
    ~GiveBack() {
      int busy = 1;
      flag.compare_exchange_strong(busy, 0);
    }
  } giveBack{m_rotationBusy};

  // Works on a copy of the settings, so m_lock is not held across the archive step.
  Settings s = SettingsSnapshot();
  if (s.rotationMode != kLogRotateBySize || s.archivePath.empty() || s.filePath.empty()) return;
  if (!PathExists(s.filePath)) return;

  bool rotate = false;
  {
    // The size is read under the in-process and cross-process lock, so no line is half-appended
    // while it is measured.
    WriteLock lock(*this);
    FileStatus st;
    if (int error = GetFileStatus(s.filePath, st); error != 0) {
      if (error != ENOENT)
        Message(kLogError, kLogModuleLogger, 0, "Failed to open %s [%d]\n", s.filePath.c_str(),
                error);
    } else {
      // Only a strictly larger file rotates: with the 50 MiB default, a file of exactly 52428800
      // bytes stays.
      rotate = st.size > MaxSize();
    }
  }
  if (!rotate) return;

  time_t now = static_cast<time_t>(m_clock());
  const std::tm utc = UtcTimeOf(now);
  std::string backup = LogBackupName(s.filePath, utc);

  // The previous archive is deleted first, so the new archive holds only this backup. ENOENT, when
  // there is no archive yet, is not an error.
  if (int error = RemoveFile(s.archivePath); error != 0 && error != ENOENT) {
    Message(kLogError, kLogModuleLogger, 100, "Failed to delete old backup file %s [%d]\n",
            s.archivePath.c_str(), error);
    return;
  }
  {
    WriteLock lock(*this);
    // The rename is done under the write lock, so no writer holding it appends to the file while
    // it moves.
    if (int error = RenameFile(s.filePath, backup); error != 0) {
      Message(kLogError, kLogModuleLogger, 101, "Failed renaming log file from %s to %s [%d]\n",
              s.filePath.c_str(), backup.c_str(), error);
      return;
    }
  }
  // Logged after the rename, so this line starts the fresh file at the old path.
  Message(kLogInfo, kLogModuleLogger, 100, "Renaming log file from %s to %s\n", s.filePath.c_str(),
          backup.c_str());
  // A backup that could not be archived stays on disk rather than being lost.
  if (!AddFileToLogArchive(*this, s.archivePath, backup)) return;
  if (int error = RemoveFile(backup); error != 0) {
    Message(kLogWarning, kLogModuleLogger, 100, "Failed to delete temporary backup file %s [%d]\n",
            backup.c_str(), error);
  }
}

}  // namespace qz
