// The six functions of the module; nothing else leaves it.
#include <atomic>

#include "PictConv.h"
#include "PngCodec.h"
#include "platform/Files.h"

#define PICTCONV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// libpng needs no global start-up; the token only pairs Init with Uninit.
std::atomic<unsigned> gInitCount{0};
char gTokenAnchor;

}  // namespace

PICTCONV_EXPORT uintptr_t InitGDIPlus(void) {
  gInitCount.fetch_add(1);
  return reinterpret_cast<uintptr_t>(&gTokenAnchor);
}

PICTCONV_EXPORT void UninitGDIPlus(uintptr_t token) {
  if (token != reinterpret_cast<uintptr_t>(&gTokenAnchor)) return;
  unsigned count = gInitCount.load();
  while (count > 0 && !gInitCount.compare_exchange_weak(count, count - 1)) {
  }
}

PICTCONV_EXPORT PictConvBlock *ConvertBMPtoPNG(const PictConvImage *bitmap) {
  return pictconv::ImageToPng(bitmap);
}

PICTCONV_EXPORT PictConvBlock *ConvertICOtoPNG(const PictConvImage *icon) {
  return pictconv::ImageToPng(icon);
}

PICTCONV_EXPORT PictConvBlock *ConvertICOtoGIF(const PictConvImage *) {
  // No GIF encoder among this platform's libraries.
  return nullptr;
}

PICTCONV_EXPORT int SavetoPNGFile(const PictConvImage *image, const char *path) {
  if (!path || !*path) return 0;
  PictConvBlock *png = pictconv::ImageToPng(image);
  if (!png) return 0;
  const bool ok = qz::WriteWholeFile(path, png->bytes, png->size) == 0;
  PictConvBlockFree(png);
  return ok ? 1 : 0;
}
