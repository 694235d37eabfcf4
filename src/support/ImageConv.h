// Loader of the image-conversion module libPictConv.so, which lives next to
// this library's own file. Without the module icons are simply not converted.
#pragma once

#include <string>

#include "PictConv.h"
#include "platform/Module.h"

namespace qz {

constexpr const char *kImageConvModuleName = QZ_MODULE_FILE("PictConv");

// Loads the module from the folder of this library's file. 1 when loaded (or
// already loaded), 0 when it is missing or lacks a required function.
int LoadImageConv();
// The same from a given folder (a path ending in "/" or not); for tests and
// tools that keep the module elsewhere.
int LoadImageConvFrom(const std::string &folder);
// Calls UninitGDIPlus with the kept token, unloads the module and forgets
// every function. Safe to call when nothing is loaded.
void UnloadImageConv();
bool ImageConvLoaded();

// The icon's PNG file as a block (lock, size, unlock, PictConvBlockFree), or
// null when the module or its ConvertICOtoPNG is missing or conversion fails.
PictConvBlock *ConvertIconToPng(const PictConvImage *icon);

}  // namespace qz
