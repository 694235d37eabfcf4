// Compression of frame payloads (libdeflate) against zlib, on the texts of
// three replies: one object (about 1 KB), 1,000 objects (about 0.9 MB) and
// 10,000 objects (about 8.7 MB):
//   Inflate/*  our one-pass inflate of the zlib level-6 stream a peer sends;
//              anchor: zlib's uncompress() of it into a buffer of the right
//              size. Target ratio 0.5 (inflate at least twice as fast).
//   Deflate/*  CompressPayload (texts under 16 KiB through zlib itself, see
//              Compression.h); anchor: zlib compress2() at level 6.
//              Target ratio 1 (no slower); size_ratio is our size over
//              zlib's (target 1: no larger).
//   DeflateLevel/N  libdeflate at level N on the largest text, for the
//              choice of kCompressionLevel (same anchor, same counters).
//   Decode/*   a whole compressed reply payload to a property set and freed
//              again (DecodePropertySetPayload); anchor: zlib uncompress()
//              and pugixml's in-place parse of the text, freed again.
// Each timed row runs ours and the anchor alternately (see BenchPairs.h);
// rows of one object repeat each operation 200 times per timed stretch.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "BenchPairs.h"
#include "ReplyFixture.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "net/Compression.h"
#include "net/PropertySetPayload.h"

namespace {

// The text as it travels: UTF-8 with its NUL.
struct Frame {
  std::string text;
  std::vector<uint8_t> zlib6;
};

int Reps(uint32_t objects) { return objects == 1 ? 200 : 1; }

const Frame &FrameOf(uint32_t objects) {
  static Frame frames[3];
  const int slot = objects == 1 ? 0 : objects == 1000 ? 1 : 2;
  Frame &f = frames[slot];
  if (f.text.empty()) {
    f.text =
        PropertySets::PropertySetToXmlUtf8(qzbench::MakeReply(objects), PropertySets::kRootXml);
    f.text.push_back('\0');
    uLongf size = compressBound(uLong(f.text.size()));
    f.zlib6.resize(size);
    compress2(f.zlib6.data(), &size, reinterpret_cast<const Bytef *>(f.text.data()),
              uLong(f.text.size()), 6);
    f.zlib6.resize(size);
  }
  return f;
}

void BM_Inflate(benchmark::State &state) {
  const Frame &f = FrameOf(static_cast<uint32_t>(state.range(0)));
  std::unique_ptr<uint8_t[]> out(new uint8_t[f.text.size()]);
  qzbench::TimePair(
      state,
      [&] {
        size_t produced = 0;
        if (qz::InflateInto(f.zlib6.data(), f.zlib6.size(), out.get(), f.text.size(), produced) !=
            qz::InflateResult::kOk)
          std::abort();
      },
      [&] {
        uLongf size = uLongf(f.text.size());
        if (uncompress(out.get(), &size, f.zlib6.data(), uLong(f.zlib6.size())) != Z_OK)
          std::abort();
      },
      0.5, Reps(static_cast<uint32_t>(state.range(0))));
  state.counters["text_KB"] = static_cast<double>(f.text.size()) / 1e3;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_Inflate)
    ->Name("Inflate")
    ->Arg(1)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

template <class Ours>
void DeflateAgainstZlib6(benchmark::State &state, const Frame &f, Ours &&ours, size_t &oursSize,
                         int reps) {
  std::vector<uint8_t> zlibOut(compressBound(uLong(f.text.size())));
  uLongf zlibSize = 0;
  qzbench::TimePair(
      state, ours,
      [&] {
        zlibSize = uLongf(zlibOut.size());
        if (compress2(zlibOut.data(), &zlibSize, reinterpret_cast<const Bytef *>(f.text.data()),
                      uLong(f.text.size()), 6) != Z_OK)
          std::abort();
      },
      1.0, reps);
  state.counters["size_ratio"] = static_cast<double>(oursSize) / static_cast<double>(zlibSize);
  state.counters["text_KB"] = static_cast<double>(f.text.size()) / 1e3;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}

void BM_Deflate(benchmark::State &state) {
  const Frame &f = FrameOf(static_cast<uint32_t>(state.range(0)));
  size_t size = 0;
  DeflateAgainstZlib6(
      state, f,
      [&] {
        std::vector<uint8_t> out;
        if (!qz::CompressPayload(reinterpret_cast<const uint8_t *>(f.text.data()), f.text.size(),
                                 out))
          std::abort();
        size = out.size();
      },
      size, Reps(static_cast<uint32_t>(state.range(0))));
}
BENCHMARK(BM_Deflate)
    ->Name("Deflate")
    ->Arg(1)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_DeflateLevel(benchmark::State &state) {
  const Frame &f = FrameOf(10000);
  libdeflate_compressor *c = libdeflate_alloc_compressor(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, f.text.size()));
  size_t size = 0;
  DeflateAgainstZlib6(
      state, f,
      [&] {
        size = libdeflate_zlib_compress(c, f.text.data(), f.text.size(), out.data(), out.size());
      },
      size, 1);
  libdeflate_free_compressor(c);
}
BENCHMARK(BM_DeflateLevel)
    ->Name("DeflateLevel")
    ->DenseRange(4, 8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State &state) {
  const Frame &f = FrameOf(static_cast<uint32_t>(state.range(0)));
  qz::FrameHeader header;
  header.type = qz::kMsgTypeRemoteSettings;
  header.version = 1;
  header.command = 10;
  header.flags = qz::FRAME_COMPRESSED | qz::FRAME_CHANNEL | qz::FRAME_REPLY;
  header.length = static_cast<uint32_t>(qz::kFrameMinTextFrame + f.zlib6.size());
  std::unique_ptr<char[]> text(new char[f.text.size()]);
  qzbench::TimePair(
      state,
      [&] {
        PropertySets::CPropertySetPtr out;
        if (qz::DecodePropertySetPayload(header, static_cast<uint32_t>(f.text.size()),
                                         f.zlib6.data(), f.zlib6.size(), qz::kMsgTypeRemoteSettings,
                                         10, out) != qz::PayloadStatus::kOk ||
            !out)
          std::abort();
      },
      [&] {
        uLongf size = uLongf(f.text.size());
        if (uncompress(reinterpret_cast<Bytef *>(text.get()), &size, f.zlib6.data(),
                       uLong(f.zlib6.size())) != Z_OK)
          std::abort();
        pugi::xml_document doc;
        benchmark::DoNotOptimize(
            doc.load_buffer_inplace(text.get(), size - 1, pugi::parse_default));
      },
      1.5, Reps(static_cast<uint32_t>(state.range(0))));
  state.counters["text_KB"] = static_cast<double>(f.text.size()) / 1e3;
}
BENCHMARK(BM_Decode)->Name("Decode")->Arg(1)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace

QZ_BENCHMARK_MAIN()
