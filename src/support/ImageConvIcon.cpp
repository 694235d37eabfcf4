/*
 * Builds icon handles from icon resource bytes. DecodeLargestIconImage picks and decodes one
 * image, and AllocateImage copies either its PNG bytes or its RGBA pixels into one malloc block
 * right after a PictConvImage header. Duplicating copies the same payload into a new block, and
 * destroying is a single free.
 */
#include "support/ImageConvIcon.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/ImageConvIconDecode.h"
#include "support/Log.h"

namespace qz {
namespace {

// Header and pixel or PNG bytes share one allocation, so a handle is freed,
// and copied, as a single block.
IconHandle AllocateImage(uint32_t width, uint32_t height, const uint8_t *rgba, const uint8_t *png,
                         size_t payload) {
  // Rejects payloads whose sum with the header size would wrap size_t.
  if (payload > SIZE_MAX - sizeof(PictConvImage)) return nullptr;
  auto *image = static_cast<PictConvImage *>(std::malloc(sizeof(PictConvImage) + payload));
  if (!image) return nullptr;
  // The payload starts right after the header, so rgba or png points inside the same block.
  auto *bytes = reinterpret_cast<uint8_t *>(image + 1);
  if (payload) std::memcpy(bytes, rgba ? rgba : png, payload);
  image->version = PICTCONV_IMAGE_VERSION;
  image->width = width;
  image->height = height;
  image->reserved = 0;
  image->rgba = rgba ? bytes : nullptr;
  image->png = png ? bytes : nullptr;
  image->pngSize = png ? payload : 0;
  return image;
}

}  // namespace

IconHandle CreateIconFromResource(const void *bytes, size_t size) {
  DecodedIcon decoded;
  const char *error = nullptr;
  if (!DecodeLargestIconImage(static_cast<const uint8_t *>(bytes), size, &decoded, &error)) {
    LogTrace("CreateIconFromResource: %s\r\n", error ? error : "failed");
    return nullptr;
  }
  // A PNG-stored image keeps its PNG bytes; otherwise the decoded RGBA pixels, width*height*4
  // bytes, are copied.
  if (!decoded.png.empty()) {
    return AllocateImage(decoded.width, decoded.height, nullptr, decoded.png.data(),
                         decoded.png.size());
  }
  return AllocateImage(decoded.width, decoded.height, decoded.rgba.data(), nullptr,
                       decoded.rgba.size());
}

IconHandle DuplicateIcon(const PictConvImage *icon) {
  if (!icon || icon->version != PICTCONV_IMAGE_VERSION) return nullptr;
  if (icon->png) return AllocateImage(icon->width, icon->height, nullptr, icon->png, icon->pngSize);
  if (!icon->rgba) return nullptr;
  // The RGBA size is recomputed from the header: 32x32 gives 4096 bytes.
  return AllocateImage(icon->width, icon->height, icon->rgba, nullptr,
                       size_t{icon->width} * icon->height * 4);
}

void DestroyIcon(IconHandle icon) { std::free(icon); }

}  // namespace qz
