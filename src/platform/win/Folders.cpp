/*
 * Looks up per-user known folders, the paths of the running executable and of the module holding
 * this code, and the computer's NetBIOS, DNS and domain names through Win32, turning each UTF-16
 * result into UTF-8. Every function returns an empty string when the system call fails.
 */
#include "platform/Folders.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "platform/win/WideText.h"

namespace qz {
namespace {

std::string KnownFolder(REFKNOWNFOLDERID id, bool create) {
  PWSTR path = nullptr;
  const DWORD flags = create ? DWORD(KF_FLAG_CREATE) : DWORD(0);
  std::string out;
  // The path is freed on every exit, even when the lookup fails; freeing a null pointer does
  // nothing.
  if (SUCCEEDED(SHGetKnownFolderPath(id, flags, nullptr, &path)) && path) out = NarrowText(path);
  CoTaskMemFree(path);
  return out;
}

std::string ModuleFileName(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return std::string();
    // A result equal to the buffer size means the name was cut short, so the buffer doubles (260,
    // 520, 1040, …) and the call is repeated.
    if (n < buffer.size()) return NarrowText(buffer.data());
    buffer.resize(buffer.size() * 2);
  }
}

std::string ComputerNameOf(COMPUTER_NAME_FORMAT format) {
  DWORD size = 0;
  // Asking with no buffer reports the needed length in size; zero there means the name could not
  // be read at all.
  GetComputerNameExW(format, nullptr, &size);
  if (size == 0) return std::string();
  std::vector<wchar_t> buffer(size + 1);
  if (!GetComputerNameExW(format, buffer.data(), &size)) return std::string();
  return NarrowText(buffer.data());
}

}  // namespace

std::string RoamingAppDataFolder(bool create) {
  return KnownFolder(FOLDERID_RoamingAppData, create);
}

std::string FontsFolder(bool create) { return KnownFolder(FOLDERID_Fonts, create); }

// Named kernel objects need no folder here.
std::string RuntimeFolder() { return std::string(); }

// A null module handle names the executable of the current process.
std::string HostExecutablePath() { return ModuleFileName(nullptr); }

std::string ThisModulePath() {
  HMODULE module = nullptr;
  // Looking up by this function's own address finds the module that holds this code, and leaving
  // the reference count unchanged means no FreeLibrary is owed.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ThisModulePath), &module)) {
    return std::string();
  }
  return ModuleFileName(module);
}

std::string ComputerName() { return ComputerNameOf(ComputerNameNetBIOS); }

std::string FullyQualifiedComputerName() {
  std::string full = ComputerNameOf(ComputerNameDnsFullyQualified);
  // An empty DNS name falls back to the NetBIOS name.
  return full.empty() ? ComputerName() : full;
}

std::string PrimaryDomainName() { return ComputerNameOf(ComputerNameDnsDomain); }

}  // namespace qz
