/*
 * Works out where a crash report goes in two stages. PrepareCrashDumpPlan copies the folder and
 * builds the local-time table ahead of time, and CrashDumpPathAt later joins the folder, created
 * on demand, with a timestamped name, using only fixed buffers.
 */
#include "support/CrashReportPath.h"

#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace qz {
void PrepareCrashDumpPlan(const std::string &roamingFolder, time_t now, int clockDays,
                          CrashDumpPlan *plan) {
  plan->folder[0] = '\0';
  std::string folder;
  if (!roamingFolder.empty()) {
    folder = roamingFolder;
    // No separator is added when the folder already ends in '/' or kPathSeparator.
    if (folder.back() != '/' && folder.back() != kPathSeparator) folder += kPathSeparator;
    folder += kCrashDumpFolderName;
  }
  // A folder of 4096 bytes or more leaves folder empty, so the bare name is used.
  if (folder.size() < sizeof plan->folder) {
    std::memcpy(plan->folder, folder.c_str(), folder.size() + 1);
  }
  BuildLocalTimeTable(now, clockDays, &plan->clock);
}

size_t CrashDumpPathAt(const CrashDumpPlan &plan, int64_t utcSeconds, char *out, size_t cap) {
  char name[64];
  size_t nameLength =
      FormatCrashDumpName(LocalCivilTime(plan.clock, utcSeconds), name, sizeof name);
  if (nameLength == 0) return 0;
  size_t folderLength = strnlen(plan.folder, sizeof plan.folder);
  // A folder with no terminator inside the array is rejected.
  if (folderLength == sizeof plan.folder) return 0;
  size_t total = folderLength ? folderLength + 1 + nameLength : nameLength;
  // For example, a 20-character folder plus a separator and a 29-character name gives a total of
  // 50, so cap must be at least 51.
  if (total + 1 > cap) return 0;
  if (folderLength) {
    // The folder is made on each call; one that already exists is fine.
    if (const int made = MakeFolder(plan.folder); made != 0 && made != EEXIST) return 0;
    std::memcpy(out, plan.folder, folderLength);
    out[folderLength] = kPathSeparator;
    std::memcpy(out + folderLength + 1, name, nameLength + 1);
  } else {
    std::memcpy(out, name, nameLength + 1);
  }
  return total;
}

}  // namespace qz
