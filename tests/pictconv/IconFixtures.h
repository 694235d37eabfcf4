// Icons built in the test: DIB and PNG images and .ico files around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qztest {

using Bytes = std::vector<uint8_t>;

struct Rgba {
  uint32_t width = 0;
  uint32_t height = 0;
  Bytes pixels;  // top row first
};

// A test picture: a pattern with a few colours (at most 2 << bitCount for
// the indexed depths), with transparent pixels unless opaque is set. With
// smoothAlpha the alpha takes many values, for 32-bit images.
Rgba MakePicture(uint32_t width, uint32_t height, unsigned colours, bool smoothAlpha);

// The picture as a DIB icon image: header, palette for 1/4/8 bits, XOR rows
// bottom-up, AND mask from alpha 0. Indexed depths need at most 2^bitCount
// distinct colours in the picture.
Bytes MakeDib(const Rgba &picture, unsigned bitCount);

// The picture as a PNG file (libpng).
Bytes MakePng(const Rgba &picture);

// A PNG file decoded to RGBA (libpng), or nothing when it does not decode.
std::optional<Rgba> DecodePng(const Bytes &png);

struct IcoEntry {
  Bytes image;
  uint32_t width;
  uint32_t height;
  unsigned bitCount;
};
// A .ico file: directory, then the images in the given order.
Bytes MakeIco(const std::vector<IcoEntry> &entries);

// Little-endian writers, for hand-made broken data.
void PutLe16(Bytes &b, size_t at, uint16_t v);
void PutLe32(Bytes &b, size_t at, uint32_t v);

}  // namespace qztest
