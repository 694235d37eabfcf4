// The six functions of the module; nothing else leaves it.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "PictConv.h"
#include "PngCodec.h"

#define PICTCONV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// libpng needs no global start-up; the token only pairs Init with Uninit.
std::atomic<unsigned> gInitCount{0};
char gTokenAnchor;

bool WriteAll(int fd, const unsigned char *bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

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
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && WriteAll(fd, png->bytes, png->size);
  if (fd >= 0 && close(fd) != 0) ok = false;
  PictConvBlockFree(png);
  if (!ok && fd >= 0) unlink(path);
  return ok ? 1 : 0;
}
