/*
 * Expands product path variables and environment %NAME% references into a UTF-16 path no longer
 * than kMaxPathChars, and supplies folder-name helpers and a folder creator. ExpandPath replaces
 * the four product variables in a fixed order; each step works on the previous step's output. It
 * reads the install folder from the registry and the fonts folder from the platform only when
 * their variables appear, then passes any remaining '%' to ExpandEnvironment. A lookup that fails
 * makes ExpandPath return 0 with an empty result.
 */
#include "support/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "support/Log.h"

namespace qz {
namespace {

constexpr uint32_t kIdProductFolder = 106;

void ReplaceAll(std::u16string &text, std::u16string_view variable, const std::u16string &value) {
  // The search resumes after the inserted value, so a value that contains the variable is not
  // replaced again. For example, "%X%a%X%" with "v" gives "vav".
  for (size_t at = text.find(variable); at != std::u16string::npos;
       at = text.find(variable, at + value.size())) {
    text.replace(at, variable.size(), value);
  }
}

bool Contains(const std::u16string &text, std::u16string_view variable) {
  return text.find(variable) != std::u16string::npos;
}

// "ProductDir" as the installer wrote it; it must be a terminated string.
bool ProductFolder(std::u16string &folder) {
  std::optional<reg::RegistryKey> key =
      reg::RegistryKey::OpenLocalMachine("SOFTWARE\\Corvane\\Setup\\TessaroSrv");
  if (!key) {
    LogMessage(kLogError, kLogModuleLogger, kIdProductFolder,
               "Failed to open HKLM\\SOFTWARE\\Corvane\\Setup\\TessaroSrv registry hive\r\n");
    return false;
  }
  reg::ValueType type;
  std::vector<uint8_t> data;
  bool read = key->QueryValue("ProductDir", type, data);
  bool isString = read && (type == reg::REG_SZ || type == reg::REG_EXPAND_SZ);
  // Needs an even size of at least 2 bytes ending in 00 00; a 3-byte value, or one without a final
  // NUL, is refused.
  bool terminated =
      data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 2] == 0 && data.back() == 0;
  if (!isString || !terminated) {
    LogMessage(kLogError, kLogModuleLogger, kIdProductFolder,
               "Failed to read ProductDir value from registry\r\n");
    return false;
  }
  folder.clear();
  // Copies UTF-16LE units up to the first NUL.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == u'\0') break;
    folder.push_back(c);
  }
  return true;
}

// %NAME% forms only: the stored paths follow the Windows convention, and '$'
// is an ordinary file-name character here. An unknown name stays as written.
std::u16string ExpandEnvironment(const std::u16string &text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'%') {
      out.push_back(text[i++]);
      continue;
    }
    size_t close = text.find(u'%', i + 1);
    // A '%' with no closing '%' is copied as it stands to the end, so "50%" stays "50%".
    if (close == std::u16string::npos) {
      out.append(text, i, std::u16string::npos);
      break;
    }
    std::u16string name = text.substr(i + 1, close - i - 1);
    const char *value = nullptr;
    // An empty name ("%%"), or one holding '=' or NUL, is not looked up and stays as written.
    if (!name.empty() && name.find(u'=') == std::u16string::npos &&
        name.find(u'\0') == std::u16string::npos) {
      value = std::getenv(Utf16ToUtf8(name).c_str());
    }
    if (value) {
      // For example, "%HOME%/x" with HOME=/home/u gives "/home/u/x".
      out += Utf8ToUtf16(value);
    } else {
      out.append(text, i, close - i + 1);
    }
    // Scanning resumes after the closing '%', so with A unset, "%A%B%" keeps "%A%" and then copies
    // "B%".
    i = close + 1;
  }
  return out;
}

}  // namespace

size_t ExpandPath(std::u16string_view text, std::u16string &result) {
  result.clear();
  std::u16string path(text);
  if (Contains(path, u"%QzCommAppData%"))
    ReplaceAll(path, u"%QzCommAppData%", Utf8ToUtf16(ModuleFolder() + kPathSeparator + "AppData"));
  if (Contains(path, u"%QzModuleFolder%"))
    ReplaceAll(path, u"%QzModuleFolder%", Utf8ToUtf16(ModuleFolder()));
  if (Contains(path, u"%QzFonts%")) {
    std::string fonts = FontsFolder(true);
    // An unknown fonts folder fails the whole expansion; `result` is already cleared.
    if (fonts.empty()) return 0;
    ReplaceAll(path, u"%QzFonts%", Utf8ToUtf16(fonts + kPathSeparator + "QzServer"));
  }
  if (Contains(path, u"%QzProductFolder%")) {
    std::u16string product;
    if (!ProductFolder(product)) return 0;
    ReplaceAll(path, u"%QzProductFolder%", product);
  }
  if (path.find(u'%') != std::u16string::npos) path = ExpandEnvironment(path);
  // A cut path would name some other file: refuse instead.
  if (path.size() >= kMaxPathChars) return 0;
  result = std::move(path);
  return result.size();
}

std::string ModuleFolder(const std::string &modulePath) {
  size_t cut = modulePath.find_last_of("\\/");
  // For example, "C:\app\x.exe" gives "C:\app" and "x.exe" gives ".".
  return cut == std::string::npos ? std::string(".") : modulePath.substr(0, cut);
}

std::string ModuleFolder() { return ModuleFolder(HostExecutablePath()); }

std::string FolderPart(const std::string &path) {
  size_t cut = path.find_last_of("\\/");
  // For example, "a/b/c.txt" gives "a/b/" and "c.txt" gives "".
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool CreateFolders(const std::string &path) {
  // Starting at 1 means a leading separator never names a folder by itself. Skipping a separator
  // that follows another leaves prefixes such as "//" whole. For example, "/var/log/app/x.log"
  // makes "/var", "/var/log" and "/var/log/app" in that order.
  for (size_t i = 1; i < path.size(); ++i) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (!separator(path[i]) || separator(path[i - 1])) continue;
    std::string folder = path.substr(0, i);
    // When MakeFolder does not return 0, the path must already exist as a folder for the loop to
    // go on.
    if (MakeFolder(folder.c_str()) == 0) continue;
    // Already there (a drive root such as "C:" cannot be made, only found).
    FileStatus st;
    if (GetFileStatus(folder, st) != 0 || !st.folder) return false;
  }
  return true;
}

}  // namespace qz
