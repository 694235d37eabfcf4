/*
 * Builds icon test data in memory. MakePicture fills an RGBA pattern, MakeDib and MakePng encode
 * it, MakeIco wraps encoded images in a directory, and DecodePng turns a PNG back into RGBA for
 * comparison. All multi-byte fields go through PutLe16 and PutLe32.
 */
#include "pictconv/IconFixtures.h"

#include <png.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace qztest {

void PutLe16(Bytes &b, size_t at, uint16_t v) {
  // at() throws std::out_of_range when the field would run past the buffer.
  b.at(at) = v & 0xFF;
  b.at(at + 1) = v >> 8;
}

void PutLe32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = (v >> (8 * i)) & 0xFF;
}

Rgba MakePicture(uint32_t width, uint32_t height, unsigned colours, bool smoothAlpha) {
  Rgba p{width, height, Bytes(size_t{width} * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t *px = &p.pixels[(size_t{y} * width + x) * 4];
      // For example, x=1, y=1 gives 7+3+1 = 11, then modulo colours.
      unsigned c = (x * 7 + y * 3 + x * y) % colours;
      // Distinct, asymmetric channel values, so a swapped channel or a
      // flipped row shows up.
      px[0] = static_cast<uint8_t>(c * 37 + 11);
      px[1] = static_cast<uint8_t>(c * 91 + 5);
      px[2] = static_cast<uint8_t>(255 - c * 13);
      if (smoothAlpha) {
        px[3] = static_cast<uint8_t>((x * 255 / width + y * 31) % 256);
      } else {
        // Pixels where x+2y is a multiple of 5, such as (0,0) and (3,1), are fully transparent;
        // all others are opaque.
        px[3] = ((x + 2 * y) % 5 == 0) ? 0 : 255;
      }
    }
  }
  return p;
}

Bytes MakeDib(const Rgba &picture, unsigned bitCount) {
  const uint32_t w = picture.width, h = picture.height;
  std::vector<uint32_t> palette;
  std::map<uint32_t, uint32_t> indexOf;
  if (bitCount <= 8) {
    for (size_t i = 0; i < size_t{w} * h; ++i) {
      const uint8_t *px = &picture.pixels[i * 4];
      uint32_t rgb = uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
      // The palette keeps colours in first-seen order; indexOf maps each RGB value to its slot.
      if (indexOf.emplace(rgb, palette.size()).second) palette.push_back(rgb);
    }
    if (palette.size() > (1u << bitCount)) throw std::logic_error("too many colours");
    // Unused slots are filled with black, so the palette always has 2^bitCount entries.
    palette.resize(size_t{1} << bitCount, 0);
  }
  // Rows are padded to 4 bytes, for example 13 pixels at 1 bit take 4 bytes, and 5 pixels at 24
  // bits take (120+31)/32*4 = 16 bytes.
  const size_t xorStride = (size_t{w} * bitCount + 31) / 32 * 4;
  const size_t andStride = (size_t{w} + 31) / 32 * 4;
  const size_t xorAt = 40 + palette.size() * 4;
  const size_t andAt = xorAt + xorStride * h;
  Bytes b(andAt + andStride * h, 0);
  PutLe32(b, 0, 40);
  PutLe32(b, 4, w);
  // The height is doubled because the XOR rows and the AND mask are stacked in one image.
  PutLe32(b, 8, 2 * h);
  PutLe16(b, 12, 1);
  PutLe16(b, 14, static_cast<uint16_t>(bitCount));
  // The size field counts every byte after the 40-byte header.
  PutLe32(b, 20, static_cast<uint32_t>(b.size() - 40));
  for (size_t i = 0; i < palette.size(); ++i) {
    b[40 + i * 4 + 0] = palette[i] & 0xFF;          // blue
    b[40 + i * 4 + 1] = (palette[i] >> 8) & 0xFF;   // green
    b[40 + i * 4 + 2] = (palette[i] >> 16) & 0xFF;  // red
  }
  for (uint32_t y = 0; y < h; ++y) {
    // Picture row y goes to stored row h-1-y, because the rows are stored bottom-up.
    uint8_t *row = &b[xorAt + (h - 1 - y) * xorStride];
    uint8_t *mask = &b[andAt + (h - 1 - y) * andStride];
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t *px = &picture.pixels[(size_t{y} * w + x) * 4];
      // A set mask bit, most significant bit first, marks an alpha-0 pixel as transparent.
      if (px[3] == 0) mask[x / 8] |= 0x80 >> (x % 8);
      if (bitCount >= 24) {
        uint8_t *d = row + x * (bitCount / 8);
        d[0] = px[2];
        d[1] = px[1];
        d[2] = px[0];
        if (bitCount == 32) d[3] = px[3];
        continue;
      }
      uint32_t index = indexOf.at(uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2]);
      if (bitCount == 8) {
        row[x] = static_cast<uint8_t>(index);
      } else if (bitCount == 4) {
        // The even x takes the high nibble and the odd x the low nibble.
        row[x / 2] |= static_cast<uint8_t>(index << ((x % 2) ? 0 : 4));
      } else {
        row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8));
      }
    }
  }
  return b;
}

Bytes MakePng(const Rgba &picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer the call only reports the needed size; the second call writes, and resize
  // trims to the bytes actually written.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr))
    throw std::runtime_error("png size");
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0, nullptr))
    throw std::runtime_error("png write");
  out.resize(size);
  return out;
}

std::optional<Rgba> DecodePng(const Bytes &png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // The format is set after the header is read, so the pixels are converted to RGBA whatever the
  // stored format.
  image.format = PNG_FORMAT_RGBA;
  Rgba out{image.width, image.height, Bytes(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
  return out;
}

Bytes MakeIco(const std::vector<IcoEntry> &entries) {
  Bytes b(6 + 16 * entries.size(), 0);
  PutLe16(b, 2, 1);
  PutLe16(b, 4, static_cast<uint16_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const IcoEntry &e = entries[i];
    size_t at = 6 + 16 * i;
    // Sides of 256 or more are stored as 0 in the one-byte directory fields.
    b[at] = e.width >= 256 ? 0 : static_cast<uint8_t>(e.width);
    b[at + 1] = e.height >= 256 ? 0 : static_cast<uint8_t>(e.height);
    PutLe16(b, at + 4, 1);
    PutLe16(b, at + 6, static_cast<uint16_t>(e.bitCount));
    PutLe32(b, at + 8, static_cast<uint32_t>(e.image.size()));
    // Images are appended in order after the directory, so each offset is the buffer size just
    // before its image is added; the first one is 6+16n.
    PutLe32(b, at + 12, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), e.image.begin(), e.image.end());
  }
  return b;
}

}  // namespace qztest
