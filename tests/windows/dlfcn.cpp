/*
 * Implements dlopen, dlsym, dlclose and dlerror over the platform module calls. Each thread keeps
 * its own last message, which dlerror hands out once.
 */
#include <dlfcn.h>

#include <string>

#include "platform/Module.h"

namespace {
thread_local std::string gLastError;
thread_local bool gHasError = false;
}  // namespace

void *dlopen(const char *path, int) {
  void *module = qz::LoadModule(path ? path : "", gLastError);
  gHasError = module == nullptr;
  return module;
}

void *dlsym(void *module, const char *name) {
  void *function = qz::ModuleFunction(module, name);
  gHasError = function == nullptr;
  if (gHasError) gLastError = std::string("no function ") + name;
  return function;
}

int dlclose(void *module) {
  qz::UnloadModule(module);
  return 0;
}

// Clearing the flag makes a second call return null until a later failure, as dlerror does on
// POSIX.
char *dlerror(void) {
  if (!gHasError) return nullptr;
  gHasError = false;
  return gLastError.data();
}
