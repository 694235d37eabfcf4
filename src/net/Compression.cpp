#include "net/Compression.h"

#include <zlib.h>

#include <climits>

#include "support/Log.h"

namespace qz {

bool CompressPayload(const uint8_t *bytes, size_t count, std::vector<uint8_t> &out) {
  if (count > UINT_MAX) {
    LogTrace("Failed to compress buffer (%d)\n", Z_BUF_ERROR);
    return false;
  }
  const size_t start = out.size();
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    LogTrace("Failed to initialize Zlib\n");
    return false;
  }
  zs.next_in = const_cast<Bytef *>(bytes);
  zs.avail_in = uInt(count);
  uint8_t window[kCompressionWindow];
  bool ok = true;
  for (;;) {
    zs.next_out = window;
    zs.avail_out = sizeof window;
    int rc = deflate(&zs, Z_FINISH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      LogTrace("Failed to compress buffer (%d)\n", rc);
      ok = false;
      break;
    }
    size_t produced = sizeof window - zs.avail_out;
    if (produced == 0) {
      LogTrace("Failed to compress buffer (no data)\n");
      ok = false;
      break;
    }
    out.insert(out.end(), window, window + produced);
    // Stream end, not a partly filled window, is what says the output is
    // complete: a stream that ends exactly on a window boundary is fine.
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&zs);
  if (!ok) out.resize(start);
  return ok;
}

bool DecompressPayload(const uint8_t *bytes, size_t count, std::vector<uint8_t> &out,
                       size_t maxOutput) {
  if (count > UINT_MAX) {
    LogTrace("Failed to decompress buffer (%d)\n", Z_BUF_ERROR);
    return false;
  }
  const size_t start = out.size();
  z_stream zs{};
  if (inflateInit2(&zs, 15) != Z_OK) {
    LogTrace("Failed to initialize Zlib\n");
    return false;
  }
  zs.next_in = const_cast<Bytef *>(bytes);
  zs.avail_in = uInt(count);
  uint8_t window[kCompressionWindow];
  size_t total = 0;
  bool ok = true;
  for (;;) {
    zs.next_out = window;
    zs.avail_out = sizeof window;
    int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      LogTrace("Failed to decompress buffer (%d)\n", rc);
      ok = false;
      break;
    }
    size_t produced = sizeof window - zs.avail_out;
    if (produced == 0 && rc != Z_STREAM_END) {
      LogTrace("Failed to decompress buffer (no data)\n");
      ok = false;
      break;
    }
    if (produced > maxOutput - total) {
      LogTrace("Failed to decompress buffer (longer than declared)\n");
      ok = false;
      break;
    }
    out.insert(out.end(), window, window + produced);
    total += produced;
    if (rc == Z_STREAM_END) {
      if (zs.avail_in != 0) {
        LogTrace("Failed to decompress buffer (data after end of stream)\n");
        ok = false;
      }
      break;
    }
    if (zs.avail_in == 0 && zs.avail_out != 0) {
      // All input consumed, window not full, no stream end: truncated.
      LogTrace("Failed to decompress buffer (%d)\n", Z_BUF_ERROR);
      ok = false;
      break;
    }
  }
  inflateEnd(&zs);
  if (!ok) out.resize(start);
  return ok;
}

}  // namespace qz
