#include "platform/Module.h"

#include <windows.h>

#include "platform/win/WideText.h"

namespace qz {

void *LoadModule(const std::string &path, std::string &error) {
  // The module's own folder is searched for what it needs, not the caller's.
  HMODULE module = LoadLibraryExW(WidePath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) error = "LoadLibrary failed, error " + std::to_string(GetLastError());
  return reinterpret_cast<void *>(module);
}

void *ModuleFunction(void *module, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(void *module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace qz
