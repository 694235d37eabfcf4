// Loading a module (shared library) at run time: dlopen here, LoadLibrary
// on Windows.
#pragma once

#include <string>

// The file name of module `name`: "lib<name>.so", or "<name>.dll" on Windows.
#ifdef _WIN32
#define QZ_MODULE_FILE(name) name ".dll"
#else
#define QZ_MODULE_FILE(name) "lib" name ".so"
#endif

namespace qz {

// The module at this full path (no search), or null with the reason.
void *LoadModule(const std::string &path, std::string &error);
void *ModuleFunction(void *module, const char *name);
void UnloadModule(void *module);

}  // namespace qz
