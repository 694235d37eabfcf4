/*
 * Turns an image handle into a PNG file in a new block. ImageToPng checks the handle with
 * IsValidImage, then either encodes the RGBA pixels through libpng's simplified write interface or
 * copies a stored PNG once it decodes in full at the stated size. The caller owns each returned
 * block and releases it with PictConvBlockFree.
 */
#include "PngCodec.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace pictconv {

bool IsValidImage(const PictConvImage *image) {
  if (!image || image->version != PICTCONV_IMAGE_VERSION) return false;
  if (image->width < 1 || image->width > PICTCONV_MAX_SIDE || image->height < 1 ||
      image->height > PICTCONV_MAX_SIDE)
    return false;
  // Exactly one representation.
  if ((image->rgba != nullptr) == (image->png != nullptr)) return false;
  // A stored PNG must have at least one byte; rgba carries no size of its own, so its length
  // follows from width and height.
  return !image->png || image->pngSize > 0;
}

PictConvBlock *EncodeRgbaPng(uint32_t width, uint32_t height, const uint8_t *rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // First pass measures, second writes into a block of that size.
  png_alloc_size_t size = 0;
  // With a null buffer, libpng only stores the needed byte count in size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr) || size == 0) {
    png_image_free(&image);
    return nullptr;
  }
  PictConvBlock *block = PictConvBlockAlloc(size);
  if (!block) return nullptr;
  png_alloc_size_t written = size;
  if (!png_image_write_to_memory(&image, block->bytes, &written, 0, rgba, 0, nullptr)) {
    png_image_free(&image);
    PictConvBlockFree(block);
    return nullptr;
  }
  // The second call reports the bytes it actually wrote, which may be fewer than the measured
  // size.
  block->size = written;
  return block;
}

bool PngDecodesCleanly(const uint8_t *bytes, size_t size, uint32_t width, uint32_t height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) return false;
  if (image.width != width || image.height != height) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  // Decoding into a full buffer checks every row, not just the header: a 16 x 16 icon needs 16 *
  // 16 * 4 = 1024 bytes.
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  // Warnings (an odd colour profile, say) are common in real icons and
  // leave the pixels intact, so only errors count.
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

PictConvBlock *ImageToPng(const PictConvImage *image) {
  if (!IsValidImage(image)) return nullptr;
  if (image->rgba) return EncodeRgbaPng(image->width, image->height, image->rgba);
  if (!PngDecodesCleanly(image->png, image->pngSize, image->width, image->height)) return nullptr;
  PictConvBlock *block = PictConvBlockAlloc(image->pngSize);
  if (!block) return nullptr;
  std::memcpy(block->bytes, image->png, image->pngSize);
  return block;
}

}  // namespace pictconv
