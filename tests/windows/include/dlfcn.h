// dlopen and friends for the Windows test programs, over LoadLibrary (the
// platform layer's module calls), so that test sources load modules alike.
#pragma once

#define RTLD_LAZY 1
#define RTLD_NOW 2
#define RTLD_LOCAL 0
#define RTLD_GLOBAL 0x100

void *dlopen(const char *path, int flags);
void *dlsym(void *module, const char *name);
int dlclose(void *module);
char *dlerror(void);
