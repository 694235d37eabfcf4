// Icon decoding, then PNG conversion of whatever decodes.
#include <cstddef>
#include <cstdint>

#include "../pictconv/PngCodec.h"
#include "support/ImageConvIconDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qz::DecodedIcon icon;
  const char *error = nullptr;
  if (!qz::DecodeLargestIconImage(data, size, &icon, &error)) return 0;
  PictConvImage image{};
  image.version = PICTCONV_IMAGE_VERSION;
  image.width = icon.width;
  image.height = icon.height;
  if (icon.png.empty()) {
    // An empty png means raw RGBA pixels, four bytes each (16 by 16 needs 1024 bytes); any other
    // size traps at once.
    if (icon.rgba.size() != size_t{icon.width} * icon.height * 4) __builtin_trap();
    image.rgba = icon.rgba.data();
  } else {
    // Otherwise the icon already holds PNG bytes, which go to the converter as they are.
    image.png = icon.png.data();
    image.pngSize = icon.png.size();
  }
  // The converted block is freed at once, since only the conversion is under test.
  PictConvBlockFree(pictconv::ImageToPng(&image));
  return 0;
}
