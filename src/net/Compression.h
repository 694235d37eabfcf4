// zlib-format compression of frame payloads (default level, window bits 15,
// memory level 8, default strategy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

constexpr size_t kCompressionWindow = 131072;

// Appends the zlib stream of the input to out; on failure out is as it was.
bool CompressPayload(const uint8_t *bytes, size_t count, std::vector<uint8_t> &out);

// Appends the inflated input to out. The stream must end exactly at the end
// of the input; inflating stops with a failure as soon as more than
// maxOutput bytes would be produced, so a hostile stream cannot balloon.
bool DecompressPayload(const uint8_t *bytes, size_t count, std::vector<uint8_t> &out,
                       size_t maxOutput = SIZE_MAX);

}  // namespace qz
