/*
 * Thin wrappers over dlopen, dlsym and dlclose; the handle from LoadModule is what the other two
 * take.
 */
#include "platform/Module.h"

#include <dlfcn.h>

namespace qz {

void *LoadModule(const std::string &path, std::string &error) {
  // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at first call;
  // RTLD_LOCAL keeps the module's symbols out of later global lookups.
  void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char *why = dlerror();
    error = why ? why : "unknown error";
  }
  return module;
}

void *ModuleFunction(void *module, const char *name) { return dlsym(module, name); }

void UnloadModule(void *module) { dlclose(module); }

}  // namespace qz
