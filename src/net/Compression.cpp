#include "net/Compression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "support/Log.h"

namespace qz {

namespace {

struct FreeCompressor {
  void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
struct FreeDecompressor {
  void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

// One of each per thread that uses them: allocating a compressor costs more
// than compressing a small request.
libdeflate_compressor *ThreadCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor;
  if (!compressor) compressor.reset(libdeflate_alloc_compressor(kCompressionLevel));
  return compressor.get();
}

libdeflate_decompressor *ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor;
  if (!decompressor) decompressor.reset(libdeflate_alloc_decompressor());
  return decompressor.get();
}

// Room for a first attempt when the inflated size is unknown; each further
// attempt has four times the room (the work of all attempts stays within a
// third more than the last one).
constexpr size_t kFirstRoom = 64 * 1024;
constexpr size_t kFirstRatio = 8;

}  // namespace

namespace {

// zlib streams at the default level, window bits 15, memory level 8, kept
// for reuse: setting one up allocates and clears about 270 KB, several times
// the work of compressing a small text. A few idle ones are kept for all
// threads, so memory does not grow with the number of threads.
class ZlibStreams {
 public:
  static ZlibStreams &Shared() {
    static ZlibStreams *shared = new ZlibStreams;  // never destroyed: threads may compress at exit
    return *shared;
  }

  // A stream ready for a new input; nullptr when zlib cannot set one up.
  z_stream *Take() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_idle.empty()) {
        z_stream *zs = m_idle.back();
        m_idle.pop_back();
        return zs;
      }
    }
    auto *zs = new (std::nothrow) z_stream{};
    if (!zs) return nullptr;
    if (deflateInit2(zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      delete zs;
      return nullptr;
    }
    return zs;
  }

  void Give(z_stream *zs) {
    if (deflateReset(zs) == Z_OK) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_idle.size() < kMaxIdle) {
        m_idle.push_back(zs);
        return;
      }
    }
    deflateEnd(zs);
    delete zs;
  }

 private:
  static constexpr size_t kMaxIdle = 8;
  std::mutex m_mutex;
  std::vector<z_stream *> m_idle;  // guarded by m_mutex
};

// zlib at the default level, window bits 15, memory level 8, whole input at once.
bool ZlibCompress(const uint8_t *bytes, size_t count, std::vector<uint8_t> &out) {
  z_stream *zs = ZlibStreams::Shared().Take();
  if (!zs) {
    LogTrace("Failed to initialize Zlib\n");
    return false;
  }
  const size_t start = out.size();
  bool ok = true;
  try {
    out.resize(start + deflateBound(zs, static_cast<uLong>(count)));
  } catch (const std::exception &) {
    LogTrace("Failed to compress buffer (%d)\n", Z_MEM_ERROR);
    ok = false;
  }
  if (ok) {
    zs->next_in = const_cast<Bytef *>(bytes);
    zs->avail_in = static_cast<uInt>(count);
    zs->next_out = out.data() + start;
    zs->avail_out = static_cast<uInt>(out.size() - start);
    const int rc = deflate(zs, Z_FINISH);
    if (rc != Z_STREAM_END) {
      LogTrace("Failed to compress buffer (%d)\n", rc);
      ok = false;
    }
  }
  out.resize(ok ? start + zs->total_out : start);
  ZlibStreams::Shared().Give(zs);
  return ok;
}

}  // namespace

bool CompressPayload(const uint8_t *bytes, size_t count, std::vector<uint8_t> &out) {
  if (count > UINT_MAX) {
    LogTrace("Failed to compress buffer (%d)\n", Z_BUF_ERROR);
    return false;
  }
  if (count < kSmallPayload) return ZlibCompress(bytes, count, out);
  libdeflate_compressor *compressor = ThreadCompressor();
  if (!compressor) {
    LogTrace("Failed to initialize Zlib\n");
    return false;
  }
  const size_t start = out.size();
  try {
    out.resize(start + libdeflate_zlib_compress_bound(compressor, count));
  } catch (const std::exception &) {
    out.resize(start);
    LogTrace("Failed to compress buffer (%d)\n", Z_MEM_ERROR);
    return false;
  }
  const size_t produced =
      libdeflate_zlib_compress(compressor, bytes, count, out.data() + start, out.size() - start);
  if (produced == 0) {
    out.resize(start);
    LogTrace("Failed to compress buffer (no data)\n");
    return false;
  }
  out.resize(start + produced);
  return true;
}

InflateResult InflateInto(const uint8_t *bytes, size_t count, uint8_t *out, size_t room,
                          size_t &produced) {
  produced = 0;
  libdeflate_decompressor *decompressor = ThreadDecompressor();
  if (!decompressor) {
    LogTrace("Failed to initialize Zlib\n");
    return InflateResult::kNoMemory;
  }
  size_t consumed = 0;
  const libdeflate_result rc =
      libdeflate_zlib_decompress_ex(decompressor, bytes, count, out, room, &consumed, &produced);
  switch (rc) {
    case LIBDEFLATE_SUCCESS:
      if (consumed != count) {
        LogTrace("Failed to decompress buffer (data after end of stream)\n");
        return InflateResult::kCorrupt;
      }
      return InflateResult::kOk;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return InflateResult::kTooLong;
    default:
      // Not a zlib stream, or one cut short: zlib's Z_DATA_ERROR.
      LogTrace("Failed to decompress buffer (%d)\n", Z_DATA_ERROR);
      return InflateResult::kCorrupt;
  }
}

bool DecompressPayload(const uint8_t *bytes, size_t count, std::vector<uint8_t> &out,
                       size_t maxOutput) {
  const size_t start = out.size();
  const size_t firstRoom =
      count > SIZE_MAX / kFirstRatio ? SIZE_MAX : std::max(kFirstRoom, count * kFirstRatio);
  size_t room = std::min(maxOutput, firstRoom);
  for (;;) {
    try {
      out.resize(start + room);
    } catch (const std::exception &) {  // no memory, or beyond what a vector holds
      out.resize(start);
      LogTrace("Failed to decompress buffer (%d)\n", Z_MEM_ERROR);
      return false;
    }
    size_t produced = 0;
    const InflateResult rc = InflateInto(bytes, count, out.data() + start, room, produced);
    if (rc == InflateResult::kOk) {
      out.resize(start + produced);
      return true;
    }
    if (rc != InflateResult::kTooLong || room == maxOutput) {
      if (rc == InflateResult::kTooLong)
        LogTrace("Failed to decompress buffer (longer than declared)\n");
      out.resize(start);
      return false;
    }
    room = room > maxOutput / 4 ? maxOutput : room * 4;
  }
}

}  // namespace qz
