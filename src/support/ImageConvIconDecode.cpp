/*
 * Parses icon data held entirely in memory, checking every offset and size against the input
 * length before use. Each image, whether standalone or listed in a .ico directory, is read into a
 * Candidate by ReadCandidate; Better ranks candidates, and Decode turns the winner into a
 * DecodedIcon. PNG images are kept as their stored bytes after their IHDR size is checked.
 * DecodeDib expands DIB images into top-down RGBA, taking alpha from 32-bit pixels or from the AND
 * mask. Failures return false with a static error text.
 */
#include "support/ImageConvIconDecode.h"

#include <cstring>

#include "PictConv.h"

namespace qz {
namespace {

constexpr uint32_t kMaxSide = PICTCONV_MAX_SIDE;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Little-endian readers for ICO and DIB fields; Be32 reads PNG's big-endian fields.
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t *p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t Be32(const uint8_t *p) {
  return uint32_t{p[3]} | uint32_t{p[2]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 24;
}

struct Span {
  const uint8_t *data;
  size_t size;
};

// One image of the icon, with what is needed to rank it.
struct Candidate {
  Span bytes{nullptr, 0};
  bool isPng = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitCount = 0;
};

struct DibHeader {
  uint32_t headerSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;  // of the image: half the stored height, which counts the mask too
  uint32_t bitCount = 0;
  uint32_t colorsUsed = 0;
};

// The first 8 bytes must match the PNG file signature.
bool IsPng(Span s) { return s.size >= 8 && std::memcmp(s.data, kPngSignature, 8) == 0; }

// 40, 108 and 124 are the sizes of BITMAPINFOHEADER, BITMAPV4HEADER and BITMAPV5HEADER.
bool IsDibHeaderSize(uint32_t n) { return n == 40 || n == 108 || n == 124; }

// Needs at least 33 bytes: 8 of signature, 8 of chunk length and type, 13 of IHDR data and 4 of
// CRC. A PNG ranks as 32 bits, so it ties on depth with a 32-bit DIB of the same area.
bool ReadPngHeader(Span s, Candidate *c, const char **error) {
  // Signature, then the IHDR chunk: length 13, type, width, height, ...
  if (s.size < 8 + 8 + 13 + 4) {
    *error = "PNG image truncated";
    return false;
  }
  const uint8_t *ihdr = s.data + 8;
  if (Be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) {
    *error = "PNG image without header chunk";
    return false;
  }
  uint32_t width = Be32(ihdr + 8);
  uint32_t height = Be32(ihdr + 12);
  // Both sides must lie in 1..kMaxSide.
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
    *error = "PNG image size out of range";
    return false;
  }
  c->isPng = true;
  c->width = width;
  c->height = height;
  c->bitCount = 32;
  return true;
}

bool ReadDibHeader(Span s, DibHeader *h, const char **error) {
  // Every field read below lies within the first 40 bytes, so this check covers them before the
  // header size is known.
  if (s.size < 40) {
    *error = "bitmap header truncated";
    return false;
  }
  h->headerSize = Le32(s.data);
  if (!IsDibHeaderSize(h->headerSize)) {
    *error = "unknown bitmap header";
    return false;
  }
  // Larger headers must fit too, because DecodeDib places the palette right after headerSize
  // bytes.
  if (h->headerSize > s.size) {
    *error = "bitmap header truncated";
    return false;
  }
  // Read as signed so that negative sizes, as in top-down DIBs, fail the range check below.
  int32_t width = static_cast<int32_t>(Le32(s.data + 4));
  int32_t storedHeight = static_cast<int32_t>(Le32(s.data + 8));
  h->bitCount = Le16(s.data + 14);
  uint32_t compression = Le32(s.data + 16);
  h->colorsUsed = Le32(s.data + 32);
  if (h->bitCount != 1 && h->bitCount != 4 && h->bitCount != 8 && h->bitCount != 24 &&
      h->bitCount != 32) {
    *error = "unsupported bit depth";
    return false;
  }
  if (compression != 0) {
    *error = "compressed bitmap";
    return false;
  }
  // Icons are stored bottom-up with the AND mask counted in the height.
  if (width < 1 || static_cast<uint32_t>(width) > kMaxSide || storedHeight < 2 ||
      storedHeight % 2 != 0 || static_cast<uint32_t>(storedHeight / 2) > kMaxSide) {
    *error = "bitmap size out of range";
    return false;
  }
  // For example 4 bits allow at most 16 entries; colorsUsed 0 means a full palette, which
  // DecodeDib fills in.
  if (h->bitCount <= 8 && h->colorsUsed > (1u << h->bitCount)) {
    *error = "palette larger than the bit depth allows";
    return false;
  }
  h->width = static_cast<uint32_t>(width);
  // A stored height of 64 gives a 32-pixel image.
  h->height = static_cast<uint32_t>(storedHeight / 2);
  return true;
}

// bytes is set before parsing, so Decode later reads the image from this span.
bool ReadCandidate(Span s, Candidate *c, const char **error) {
  c->bytes = s;
  if (IsPng(s)) return ReadPngHeader(s, c, error);
  DibHeader h;
  if (!ReadDibHeader(s, &h, error)) return false;
  c->isPng = false;
  c->width = h.width;
  c->height = h.height;
  c->bitCount = h.bitCount;
  return true;
}

// Strictly greater, so on equal area and depth the earlier image stays best. For example 48x48 at
// 8 bits (area 2304) beats 32x32 at 32 bits (1024).
bool Better(const Candidate &a, const Candidate &b) {
  uint64_t areaA = uint64_t{a.width} * a.height;
  uint64_t areaB = uint64_t{b.width} * b.height;
  if (areaA != areaB) return areaA > areaB;
  return a.bitCount > b.bitCount;
}

bool DecodeDib(Span s, DecodedIcon *out, const char **error) {
  DibHeader h;
  if (!ReadDibHeader(s, &h, error)) return false;
  // All sizes in 64 bits: with sides capped at 1024 and the palette count
  // below 2^32 none of these can wrap.
  uint64_t paletteCount = h.colorsUsed;
  if (h.bitCount <= 8 && paletteCount == 0) paletteCount = uint64_t{1} << h.bitCount;
  // Rows are padded to multiples of 4 bytes: width 10 at 4 bits gives (40+31)/32*4 = 8 bytes, and
  // the one-bit mask row of the same width gives 4.
  uint64_t xorStride = (uint64_t{h.width} * h.bitCount + 31) / 32 * 4;
  uint64_t andStride = (uint64_t{h.width} + 31) / 32 * 4;
  // The layout is header, palette of 4-byte entries, XOR pixels, then the AND mask. For 32x32 at 8
  // bits with colorsUsed 0: palette 256, xorOffset 1064, andOffset 2088, end 2216.
  uint64_t xorOffset = uint64_t{h.headerSize} + paletteCount * 4;
  uint64_t andOffset = xorOffset + xorStride * h.height;
  uint64_t end = andOffset + andStride * h.height;
  bool hasMask = end <= s.size;
  // A 32-bit image carries its own alpha; some writers leave its mask out.
  if (andOffset > s.size || (!hasMask && h.bitCount != 32)) {
    *error = "bitmap data truncated";
    return false;
  }
  const uint8_t *palette = s.data + h.headerSize;
  out->width = h.width;
  out->height = h.height;
  out->png.clear();
  // Zero-filled, so a skipped palette lookup leaves black.
  out->rgba.assign(size_t{h.width} * h.height * 4, 0);
  bool anyAlpha = false;
  for (uint32_t y = 0; y < h.height; ++y) {
    // Rows are stored bottom-up, so output row 0 comes from the last stored row.
    uint32_t storedRow = h.height - 1 - y;
    const uint8_t *row = s.data + xorOffset + storedRow * xorStride;
    const uint8_t *maskRow = hasMask ? s.data + andOffset + storedRow * andStride : nullptr;
    uint8_t *dst = out->rgba.data() + size_t{y} * h.width * 4;
    for (uint32_t x = 0; x < h.width; ++x, dst += 4) {
      // Mask bits run most significant first; a set bit makes the pixel transparent.
      bool masked = maskRow && ((maskRow[x >> 3] >> (7 - (x & 7))) & 1);
      uint8_t alpha = masked ? 0 : 255;
      if (h.bitCount == 24 || h.bitCount == 32) {
        const uint8_t *px = row + size_t{x} * (h.bitCount / 8);
        // Pixels and palette entries are stored blue, green, red; they are swapped to RGB.
        dst[0] = px[2];
        dst[1] = px[1];
        dst[2] = px[0];
        if (h.bitCount == 32) {
          alpha = px[3];
          anyAlpha = anyAlpha || alpha != 0;
        }
      } else {
        uint32_t index;
        if (h.bitCount == 1) {
          index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        } else if (h.bitCount == 4) {
          // The high nibble holds the left pixel.
          index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        } else {
          index = row[x];
        }
        // An index past a short palette reads as black rather than past it.
        if (index < paletteCount) {
          const uint8_t *entry = palette + size_t{index} * 4;
          dst[0] = entry[2];
          dst[1] = entry[1];
          dst[2] = entry[0];
        }
      }
      dst[3] = alpha;
    }
  }
  // Older 32-bit icons leave the alpha bytes zero and rely on the mask.
  if (h.bitCount == 32 && !anyAlpha) {
    // Without a mask every pixel becomes opaque here.
    for (uint32_t y = 0; y < h.height; ++y) {
      const uint8_t *maskRow =
          hasMask ? s.data + andOffset + (h.height - 1 - y) * andStride : nullptr;
      uint8_t *dst = out->rgba.data() + size_t{y} * h.width * 4;
      for (uint32_t x = 0; x < h.width; ++x) {
        bool masked = maskRow && ((maskRow[x >> 3] >> (7 - (x & 7))) & 1);
        dst[size_t{x} * 4 + 3] = masked ? 0 : 255;
      }
    }
  }
  return true;
}

bool Decode(const Candidate &best, DecodedIcon *out, const char **error) {
  if (best.isPng) {
    out->width = best.width;
    out->height = best.height;
    out->rgba.clear();
    out->png.assign(best.bytes.data, best.bytes.data + best.bytes.size);
    return true;
  }
  return DecodeDib(best.bytes, out, error);
}

}  // namespace

// A null error pointer is redirected to a local, so every error assignment below is allowed.
bool DecodeLargestIconImage(const uint8_t *data, size_t size, DecodedIcon *out,
                            const char **error) {
  const char *ignored = nullptr;
  if (!error) error = &ignored;
  *error = nullptr;
  if (!out || !data || size == 0) {
    *error = "no icon data";
    return false;
  }
  // A standalone image is recognised by the PNG signature or by a first word equal to a known DIB
  // header size.
  Span all{data, size};

  // The data of a single image, as an icon resource holds it.
  if (IsPng(all) || (size >= 4 && IsDibHeaderSize(Le32(data)))) {
    Candidate only;
    return ReadCandidate(all, &only, error) && Decode(only, out, error);
  }

  // A whole .ico file: directory header, then 16-byte entries.
  if (size < 6) {
    *error = "icon directory truncated";
    return false;
  }
  // The reserved word must be 0 and the type 1; other types, such as cursors with type 2, are
  // rejected.
  if (Le16(data) != 0 || Le16(data + 2) != 1) {
    *error = "not an icon";
    return false;
  }
  uint32_t count = Le16(data + 4);
  if (count == 0) {
    *error = "icon without images";
    return false;
  }
  // Entries are 16 bytes each after the 6-byte header; the sum is taken in 64 bits so a large
  // count cannot wrap.
  if (6 + uint64_t{count} * 16 > size) {
    *error = "icon directory truncated";
    return false;
  }
  Candidate best;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *entry = data + 6 + size_t{i} * 16;
    // Only the entry's byte length and offset are used; the image's own header supplies its size
    // and depth.
    uint32_t length = Le32(entry + 8);
    uint32_t offset = Le32(entry + 12);
    // offset is checked first, so size - offset cannot wrap.
    if (length == 0 || offset > size || length > size - offset) {
      *error = "icon image outside the data";
      return false;
    }
    Candidate c;
    // One malformed entry fails the whole icon, even when other entries are valid.
    if (!ReadCandidate(Span{data + offset, length}, &c, error)) return false;
    // The first entry seeds best, because a default Candidate holds no bytes.
    if (i == 0 || Better(c, best)) best = c;
  }
  return Decode(best, out, error);
}

}  // namespace qz
