/*
 * Appends one file to a zip archive through minizip. The entry is deflated, named by the file's
 * last path component and stamped with its local modification time. The archive is created when
 * missing and appended to otherwise. The entry and the archive are closed even after a failed
 * copy, and the outcome is logged through the given Logger and returned.
 */
#include "support/LogArchive.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/Files.h"
#include "platform/Time.h"
#include "support/Logger.h"

namespace qz {
namespace {

constexpr size_t kPieceSize = 2048;

// Copies in 2048-byte pieces and stops at the first rejected write; ferror tells a read error
// apart from end of file.
bool CopyIntoEntry(zipFile zip, const std::string &file) {
  FILE *in = std::fopen(file.c_str(), "rb");
  if (!in) return false;
  char piece[kPieceSize];
  bool ok = true;
  size_t n;
  while (ok && (n = std::fread(piece, 1, sizeof piece, in)) > 0) {
    ok = zipWriteInFileInZip(zip, piece, static_cast<unsigned>(n)) == ZIP_OK;
  }
  ok = ok && !std::ferror(in);
  std::fclose(in);
  return ok;
}

}  // namespace

bool AddFileToLogArchive(Logger &logger, const std::string &archivePath, const std::string &file) {
  FileStatus archiveStatus;
  int append = APPEND_STATUS_ADDINZIP;
  // A failed status query is taken to mean the archive does not exist.
  if (GetFileStatus(archivePath, archiveStatus) != 0) {
    // minizip would create it with the umask's mode; make it owner-only first.
    CreateNewFile(archivePath);
    append = APPEND_STATUS_CREATE;
  }
  zipFile zip = zipOpen64(archivePath.c_str(), append);
  if (!zip) {
    logger.Message(kLogError, kLogModuleLogger, 0, "Failed to open archive file %s\n",
                   archivePath.c_str());
    return false;
  }

  zip_fileinfo info = {};
  int needsZip64 = 0;
  FileStatus fileStatus;
  if (GetFileStatus(file, fileStatus) == 0) {
    // 0xFFFFFFFF is the largest size a 32-bit zip field holds, so files that large need Zip64
    // records.
    needsZip64 = fileStatus.size >= 0xFFFFFFFFull ? 1 : 0;
    const std::tm local = LocalTimeOf(fileStatus.modified);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // tm counts years from 1900 while the zip date takes the full year; the month stays zero-based
    // as in tm.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  }
  size_t slash = file.find_last_of("/\\");
  // "/var/log/app.log" becomes the entry "app.log".
  std::string entryName = slash == std::string::npos ? file : file.substr(slash + 1);
  // Bit 11 of the zip general-purpose flags marks the entry name as UTF-8.
  constexpr unsigned long kUtf8NameFlag = 1u << 11;

  // Negative window bits give a raw deflate stream without a zlib header, which is how zip entries
  // store data.
  bool ok = zipOpenNewFileInZip4_64(zip, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8NameFlag,
                                    needsZip64) == ZIP_OK;
  if (ok) {
    ok = CopyIntoEntry(zip, file);
    // The entry is closed even when copying failed, and the close is called before ok is combined.
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
  }
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  if (ok) {
    logger.Message(kLogInfo, kLogModuleLogger, 0, "Added %s to archive file %s\n", file.c_str(),
                   archivePath.c_str());
  } else {
    logger.Message(kLogError, kLogModuleLogger, 0, "Failed to add %s to archive file %s\n",
                   file.c_str(), archivePath.c_str());
  }
  return ok;
}

}  // namespace qz
