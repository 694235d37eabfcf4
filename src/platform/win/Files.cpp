/*
 * Implements the file calls on Win32 with UTF-8 paths. Each call returns 0 on success or an errno
 * value mapped from the Windows error code. Handles are closed on every path.
 */
#include "platform/Files.h"

#include <windows.h>

#include <cerrno>

#include "platform/win/WideText.h"

namespace qz {
namespace {

// Error codes not listed here all map to EIO.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

int LastErrno() { return ErrnoOf(GetLastError()); }

}  // namespace

int AppendToFile(const std::string &path, const std::string &prefixIfEmpty,
                 const std::string &bytes) {
  // FILE_APPEND_DATA makes every write land at the end of the file, and OPEN_ALWAYS creates the
  // file when it is missing.
  HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  LARGE_INTEGER size{};
  // If the size cannot be read, the file counts as non-empty and the prefix is not written.
  const bool empty = GetFileSizeEx(file, &size) && size.QuadPart == 0;
  const std::string all = empty ? prefixIfEmpty + bytes : bytes;
  DWORD written = 0;
  // Nothing to write counts as success without calling WriteFile.
  const bool ok =
      all.empty() ||
      (WriteFile(file, all.data(), DWORD(all.size()), &written, nullptr) && written == all.size());
  const int result = ok ? 0 : LastErrno();
  CloseHandle(file);
  return result;
}

int WriteWholeFile(const std::string &path, const void *bytes, size_t size) {
  const std::wstring wide = WidePath(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  int result = 0;
  const auto *p = static_cast<const char *>(bytes);
  while (size > 0 && result == 0) {
    DWORD written = 0;
    // Writes are capped at 1 GiB each to fit WriteFile's DWORD length; for example, 3 GiB goes out
    // as three writes.
    const DWORD piece = size > 0x40000000u ? 0x40000000u : DWORD(size);
    if (!WriteFile(file, p, piece, &written, nullptr) || written == 0) {
      result = LastErrno();
    } else {
      p += written;
      size -= written;
    }
  }
  // A close error is reported only when all the writes succeeded.
  if (!CloseHandle(file) && result == 0) result = LastErrno();
  // After any failure the partial file is deleted.
  if (result != 0) DeleteFileW(wide.c_str());
  return result;
}

int CreateNewFile(const std::string &path) {
  // CREATE_NEW fails on an existing path, which maps to EEXIST.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  CloseHandle(file);
  return 0;
}

int ReadWholeFile(const std::string &path, size_t maxSize, std::string &bytes) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  LARGE_INTEGER size{};
  // Pipes, devices and files larger than maxSize are all refused as EFBIG before any read.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) ||
      uint64_t(size.QuadPart) > maxSize) {
    CloseHandle(file);
    return EFBIG;
  }
  bytes.clear();
  char buffer[8192];
  int result = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      result = LastErrno();
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
    // The size is checked again while reading, because the file can grow after it was measured.
    if (bytes.size() > maxSize) {
      result = EFBIG;
      break;
    }
  }
  CloseHandle(file);
  return result;
}

int GetFileStatus(const std::string &path, FileStatus &status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data))
    return LastErrno();
  status.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // 100 ns ticks since 1601 to seconds since 1970.
  const uint64_t ticks =
      (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // 11644473600 is the number of seconds from 1601 to 1970. Dividing by 10,000,000 turns 100 ns
  // ticks into seconds.
  status.modified = time_t(ticks / 10000000ull) - time_t(11644473600ll);
  return 0;
}

int RemoveFile(const std::string &path) {
  return DeleteFileW(WidePath(path).c_str()) ? 0 : LastErrno();
}

int RenameFile(const std::string &from, const std::string &to) {
  // MOVEFILE_REPLACE_EXISTING overwrites an existing target.
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING)
             ? 0
             : LastErrno();
}

int MakeFolder(const char *path) {
  wchar_t wide[32768];
  // A path that is not valid UTF-8, or too long for the 32768-unit buffer, makes the conversion
  // return 0, which is reported as EINVAL.
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768) == 0) return EINVAL;
  return CreateDirectoryW(wide, nullptr) ? 0 : LastErrno();
}

}  // namespace qz
