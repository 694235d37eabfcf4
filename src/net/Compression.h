// zlib-format (RFC 1950) compression of frame payloads. The stream has a
// 32 KiB window (window bits 15), so every zlib peer inflates it; any zlib
// stream a peer sends inflates here. libdeflate does the work, in one pass
// over the whole buffer; only texts below kSmallPayload go through zlib's
// level 6, since on those every libdeflate level that is not far slower
// comes out a few bytes larger than zlib (bench_compression shows both).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

// Kept for callers that size data around the old inflate window.
constexpr size_t kCompressionWindow = 131072;
// Gives zlib level-6 sizes or smaller at no more time (bench_compression).
constexpr int kCompressionLevel = 6;
constexpr size_t kSmallPayload = 16 * 1024;

// Appends the zlib stream of the input to out; on failure out is as it was.
bool CompressPayload(const uint8_t *bytes, size_t count, std::vector<uint8_t> &out);

enum class InflateResult {
  kOk,
  kCorrupt,  // not a zlib stream, truncated, or data after its end
  kTooLong,  // the stream holds more than the room given
  kNoMemory,
};

// Inflates one zlib stream that must end exactly at the end of the input into
// room bytes at out in one pass; produced receives the length. Logs
// "Failed to decompress buffer (%d)\n" with zlib's code for a corrupt stream.
// A stream cut short may also give kTooLong when it fills the room.
InflateResult InflateInto(const uint8_t *bytes, size_t count, uint8_t *out, size_t room,
                          size_t &produced);

// Appends the inflated input to out. The stream must end exactly at the end
// of the input; more than maxOutput bytes fail before they are kept, so a
// hostile stream cannot balloon.
bool DecompressPayload(const uint8_t *bytes, size_t count, std::vector<uint8_t> &out,
                       size_t maxOutput = SIZE_MAX);

}  // namespace qz
