/*
 * Loads an image-conversion shared module at most once, keeps its entry points in one global
 * record guarded by a reader-writer lock, and forwards icon conversions to it. Loading resolves
 * the functions into a local record and publishes it only when the required ones are present, so
 * readers see either an empty record or a complete one. Unloading calls the module's uninit with
 * the token from init, unloads it and resets the record.
 */
#include "support/ImageConv.h"

#include <mutex>
#include <shared_mutex>

#include "platform/Folders.h"
#include "platform/Module.h"
#include "support/Log.h"

namespace qz {
namespace {

// Null pointers and a null handle mean nothing is loaded; icoToPng may stay null even while
// loaded.
struct ImageConvModule {
  void *handle = nullptr;
  uintptr_t token = 0;
  PictConvInitFn init = nullptr;
  PictConvUninitFn uninit = nullptr;
  PictConvBmpToPngFn bmpToPng = nullptr;
  PictConvIcoToPngFn icoToPng = nullptr;
  PictConvIcoToGifFn icoToGif = nullptr;
  PictConvSaveToPngFileFn saveToPngFile = nullptr;
};

// Loading and unloading take the lock exclusively; conversions share it, so
// the module cannot go away under a running conversion.
std::shared_mutex gLock;
ImageConvModule gModule;

template <typename Fn>
Fn Lookup(void *handle, const char *name) {
  return reinterpret_cast<Fn>(ModuleFunction(handle, name));
}

// Folder part: up to and including the last separator, empty without one.
std::string FolderPart(const std::string &path) {
  // "/opt/app/libqz.so" gives "/opt/app/", while a bare "libqz.so" gives an empty folder.
  size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// The caller must hold gLock exclusively. Returns 1 at once when a module is already loaded,
// whatever folder is given.
int LoadLocked(const std::string &folder) {
  if (gModule.handle) return 1;
  // A bare name would make dlopen search the library path; only the
  // module next to this library is wanted.
  if (folder.empty()) {
    LogTrace("Image conversion module: no folder to load it from\r\n");
    return 0;
  }
  std::string path = folder;
  // A separator is appended only when missing, so "lib" and "lib/" give the same path.
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += kImageConvModuleName;

  std::string why;
  void *handle = LoadModule(path, why);
  if (!handle) {
    LogTrace("Image conversion module not loaded from %s: %s\r\n", path.c_str(), why.c_str());
    return 0;
  }
  ImageConvModule m;
  m.handle = handle;
  m.init = Lookup<PictConvInitFn>(handle, "InitGDIPlus");
  m.uninit = Lookup<PictConvUninitFn>(handle, "UninitGDIPlus");
  m.bmpToPng = Lookup<PictConvBmpToPngFn>(handle, "ConvertBMPtoPNG");
  m.icoToPng = Lookup<PictConvIcoToPngFn>(handle, "ConvertICOtoPNG");
  m.icoToGif = Lookup<PictConvIcoToGifFn>(handle, "ConvertICOtoGIF");
  m.saveToPngFile = Lookup<PictConvSaveToPngFileFn>(handle, "SavetoPNGFile");
  // icoToPng is not required here; ConvertIconToPng checks for it on each call.
  if (!m.init || !m.uninit || !m.bmpToPng || !m.icoToGif || !m.saveToPngFile) {
    LogTrace("Image conversion module %s lacks a required function\r\n", path.c_str());
    UnloadModule(handle);
    return 0;
  }
  // The token is kept for uninit; a zero token makes UnloadImageConv skip uninit.
  m.token = m.init();
  gModule = m;
  return 1;
}

}  // namespace

int LoadImageConv() { return LoadImageConvFrom(FolderPart(ThisModulePath())); }

int LoadImageConvFrom(const std::string &folder) {
  std::unique_lock<std::shared_mutex> lock(gLock);
  return LoadLocked(folder);
}

void UnloadImageConv() {
  std::unique_lock<std::shared_mutex> lock(gLock);
  if (!gModule.handle) return;
  if (gModule.token) gModule.uninit(gModule.token);
  UnloadModule(gModule.handle);
  gModule = ImageConvModule();
}

bool ImageConvLoaded() {
  std::shared_lock<std::shared_mutex> lock(gLock);
  return gModule.handle != nullptr;
}

PictConvBlock *ConvertIconToPng(const PictConvImage *icon) {
  std::shared_lock<std::shared_mutex> lock(gLock);
  // The shared lock is held through the conversion call, so an unload waits until it returns.
  if (!gModule.icoToPng || !icon) return nullptr;
  return gModule.icoToPng(icon);
}

}  // namespace qz
