// Icon resource data to pixels: a pure function over bytes, so it can be
// fuzzed and tested without any module loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

// The chosen image of an icon: either its pixels (RGBA, top row first,
// straight alpha) or, for an image stored as PNG, the PNG bytes as stored.
struct DecodedIcon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> png;
};

// Accepts a whole .ico file (every image listed in its directory) or the
// data of a single image (a PNG file or a DIB with its AND mask). Picks the
// largest image (area, then bit depth, then directory order) and decodes it.
// On malformed input returns false and sets *error to a static text.
bool DecodeLargestIconImage(const uint8_t *data, size_t size, DecodedIcon *out, const char **error);

}  // namespace qz
