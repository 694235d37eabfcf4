// libpng behind the module's functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PictConv.h"

namespace pictconv {

// Checks that an image handle is one this module can read.
bool IsValidImage(const PictConvImage *image);

// Encodes width x height RGBA pixels (top row first) as a PNG file in a new
// block; null on failure.
PictConvBlock *EncodeRgbaPng(uint32_t width, uint32_t height, const uint8_t *rgba);

// True when bytes are a PNG file of exactly width x height that decodes
// without error.
bool PngDecodesCleanly(const uint8_t *bytes, size_t size, uint32_t width, uint32_t height);

// The image's PNG file: a stored PNG as it is (after checking it), pixels
// encoded. Null on failure.
PictConvBlock *ImageToPng(const PictConvImage *image);

}  // namespace pictconv
