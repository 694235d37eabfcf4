/*
 * Configures a Logger from the application's registry key. When "Debug" is exactly 1, file output
 * goes to the "File" value, or to "<appName>.txt" in the current folder. Unless "LogMaxSize" is 0,
 * the size limit is set and size rotation is turned on into the archive that LogArchivePathFor
 * derives. The two levels are read and clamped whether or not debugging is on, and stay at
 * kLogInfo when the key cannot be opened. ConfigureFileOutput and SetMaxSize must come before
 * ConfigureRotation, because ConfigureRotation checks rotation at once and returns early on an
 * empty file path.
 */
#include "support/LogConfig.h"

#include <optional>
#include <vector>

#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "support/Logger.h"

namespace qz {
namespace {

constexpr unsigned kDefaultLevel = kLogInfo;
constexpr uint32_t kDefaultMaxSize = 0x3200000;  // 50 MiB
// 520 bytes are 260 UTF-16 units; a longer value is ignored and the caller's default path is kept.
constexpr size_t kMaxFileValueBytes = 520;

// "File" as a path: only a string value counts; zero bytes means no file.
void ReadFileValue(const reg::RegistryKey &key, std::u16string &path) {
  reg::ValueType type;
  std::vector<uint8_t> data;
  // `path` is cleared only after both checks pass, so a missing, oversized or non-string value
  // leaves the default in place.
  if (!key.QueryValue("File", type, data) || data.size() > kMaxFileValueBytes) return;
  if (type != reg::REG_SZ && type != reg::REG_EXPAND_SZ) return;
  path.clear();
  // Decodes little-endian pairs up to the first NUL and drops an odd trailing byte. For example,
  // bytes 61 00 62 00 00 00 give "ab".
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == u'\0') break;
    path.push_back(c);
  }
}

}  // namespace

// Finds the name start after the last separator. For example, "C:\logs\app.txt" gives
// "C:\logs\app.zip", while "logs.d/app" (dot at 4, name at 7) gives "logs.d/app.zip".
std::string LogArchivePathFor(const std::string &logPath) {
  size_t nameStart = logPath.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = logPath.find_last_of('.');
  // A dot in a folder name, or one that starts the file name, is no extension.
  if (dot == std::string::npos || dot <= nameStart) return logPath + ".zip";
  return logPath.substr(0, dot) + ".zip";
}

void ConfigureLogging(Logger &logger, const std::u16string &appName) {
  uint32_t fileLevel = kDefaultLevel;
  uint32_t traceLevel = kDefaultLevel;
  std::string app = Utf16ToUtf8(appName);
  std::optional<reg::RegistryKey> key = reg::RegistryKey::OpenLocalMachine("SOFTWARE\\Qz\\" + app);
  if (key) {
    uint32_t debug = 0;
    // Any value other than 1 leaves file output and rotation unconfigured.
    if (key->GetDWord("Debug", debug) && debug == 1) {
      std::u16string path = appName + u".txt";  // relative: the current folder
      ReadFileValue(*key, path);
      std::string logPath = Utf16ToUtf8(path);
      logger.ConfigureFileOutput(logPath, app);

      uint32_t maxSize = kDefaultMaxSize;
      bool configured = key->GetDWord("LogMaxSize", maxSize);
      // With no "LogMaxSize" the 50 MiB default applies. An explicit 0 skips both SetMaxSize and
      // ConfigureRotation.
      if (!configured || maxSize != 0) {  // 0 from the registry: no rotation
        logger.SetMaxSize(maxSize);
        logger.ConfigureRotation(LogArchivePathFor(logPath), kLogRotateBySize);
      }
    }
    key->GetDWord("LogLevel", fileLevel);
    key->GetDWord("ConsoleLogLevel", traceLevel);
    // For example, a registry value of 9 is lowered to kLogTraceAll.
    if (fileLevel > kLogTraceAll) fileLevel = kLogTraceAll;
    if (traceLevel > kLogTraceAll) traceLevel = kLogTraceAll;
  }
  logger.SetFileLevel(fileLevel);
  logger.SetTraceLevel(traceLevel);
}

void ConfigureLogging(const std::u16string &appName) {
  ConfigureLogging(Logger::Instance(), appName);
}

}  // namespace qz
