/*
 * Checks CompressPayload, DecompressPayload and InflateInto against zlib itself. Round trips use
 * sizes around kCompressionWindow and both compressible and random data; other cases check that
 * the output is a plain zlib stream no larger than zlib level 6, that streams from any zlib
 * settings inflate, and that truncated, extended or foreign data fails without touching the
 * output. The last cases cover the result codes of InflateInto and the output size limit.
 */
#include "net/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "common/LogCapture.h"

namespace qz {
namespace {

// The fixed seed 7 makes each call return the same bytes; text mode repeats a 7-letter cycle,
// which compresses well, while random bytes hardly compress at all.
std::vector<uint8_t> Bytes(size_t n, bool random) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(7);
  for (size_t i = 0; i < n; ++i) v[i] = random ? uint8_t(rng()) : uint8_t('a' + i % 7);
  return v;
}

TEST(Compression, RoundTripsAcrossWindowSizes) {
  // Sizes around the 128 KiB window catch loops that stop on a full window;
  // random data makes the compressed form larger than one window too.
  for (size_t n : {size_t(1), size_t(1000), kCompressionWindow - 1, kCompressionWindow,
                   kCompressionWindow + 1, 3 * kCompressionWindow}) {
    for (bool random : {false, true}) {
      const auto input = Bytes(n, random);
      std::vector<uint8_t> packed, unpacked;
      ASSERT_TRUE(CompressPayload(input.data(), input.size(), packed)) << n;
      ASSERT_GE(packed.size(), 2u);
      EXPECT_EQ(packed[0], 0x78) << "zlib header, window bits 15";
      ASSERT_TRUE(DecompressPayload(packed.data(), packed.size(), unpacked)) << n;
      EXPECT_EQ(unpacked, input) << n << (random ? " random" : " text");
    }
  }
}

TEST(Compression, ProducesWhatZlibInflates) {
  const auto input = Bytes(5000, false);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(CompressPayload(input.data(), input.size(), packed));
  std::vector<uint8_t> out(input.size());
  uLongf size = uLongf(out.size());
  // Inflating with plain zlib into a buffer of exactly the original size shows the output needs
  // nothing beyond standard zlib.
  ASSERT_EQ(uncompress(out.data(), &size, packed.data(), uLong(packed.size())), Z_OK);
  EXPECT_EQ(out, input);
}

TEST(Compression, RejectsBadStreams) {
  const auto input = Bytes(4000, true);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(CompressPayload(input.data(), input.size(), packed));
  // Dropping 6 bytes removes the 4-byte Adler-32 trailer and part of the data; the other cases add
  // one byte after the stream end or give bytes that are not zlib at all.
  std::vector<uint8_t> truncated(packed.begin(), packed.end() - 6);
  std::vector<uint8_t> trailing = packed;
  trailing.push_back(0);
  std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
  struct Case {
    const char *name;
    const std::vector<uint8_t> &data;
  } cases[] = {{"truncated", truncated}, {"trailing byte", trailing}, {"not zlib", garbage}};
  for (const Case &c : cases) {
    // Filled beforehand so a failed call can be checked for leaving the output as it was.
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_FALSE(DecompressPayload(c.data.data(), c.data.size(), out)) << c.name;
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << c.name << ": output untouched on failure";
  }
}

TEST(Compression, NotZlibLogsNegativeCode) {
  qztest::LogCapture log;
  const uint8_t garbage[] = {0x12, 0x34, 0x56, 0x78};
  std::vector<uint8_t> out;
  EXPECT_FALSE(DecompressPayload(garbage, sizeof garbage, out));
  // The zlib return code is logged in parentheses; -3 is zlib's Z_DATA_ERROR.
  EXPECT_EQ(log.Count("Failed to decompress buffer (-3)"), 1) << log.Text();
}

// Peers deflate with zlib at any level, window and strategy; every such
// stream must inflate here.
TEST(Compression, InflatesEveryKindOfZlibStream) {
  // About 20000 small XML-like objects whose names repeat every 97, giving a large, repetitive
  // input.
  std::vector<uint8_t> input;
  for (int i = 0; i < 20000; ++i) {
    const std::string piece =
        "<Obj" + std::to_string(i % 97) + " dt:dt=\"ui4\">" + std::to_string(i * 31) + "</Obj>";
    input.insert(input.end(), piece.begin(), piece.end());
  }
  struct Case {
    int level, windowBits, strategy;
  } cases[] = {
      {0, 15, Z_DEFAULT_STRATEGY},
      {1, 15, Z_DEFAULT_STRATEGY},
      {6, 15, Z_DEFAULT_STRATEGY},
      {9, 15, Z_DEFAULT_STRATEGY},
      {6, 9, Z_DEFAULT_STRATEGY},
      {6, 12, Z_FILTERED},
      {6, 15, Z_HUFFMAN_ONLY},
      {6, 15, Z_RLE},
      {6, 15, Z_FIXED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " window " << c.windowBits
                                    << " strategy " << c.strategy);
    // Level 0 stores blocks uncompressed, window 9 is the smallest zlib allows, and the last cases
    // change the strategy; memLevel 8 is zlib's default.
    z_stream zs{};
    ASSERT_EQ(Z_OK, deflateInit2(&zs, c.level, Z_DEFLATED, c.windowBits, 8, c.strategy));
    // The 64 spare bytes cover what the full flush adds, which deflateBound does not count.
    std::vector<uint8_t> packed(deflateBound(&zs, uLong(input.size())) + 64);
    zs.next_in = input.data();
    zs.next_out = packed.data();
    zs.avail_out = uInt(packed.size());
    // Two calls with a full flush between them: a stream of several blocks.
    zs.avail_in = uInt(input.size() / 2);
    ASSERT_EQ(Z_OK, deflate(&zs, Z_FULL_FLUSH));
    zs.avail_in = uInt(input.size() - input.size() / 2);
    ASSERT_EQ(Z_STREAM_END, deflate(&zs, Z_FINISH));
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    std::vector<uint8_t> out;
    ASSERT_TRUE(DecompressPayload(packed.data(), packed.size(), out));
    EXPECT_EQ(input, out);
  }
}

TEST(Compression, OutputIsZlibFormatWithTheLargestWindowAndNoLargerThanZlibLevel6) {
  // 20 objects stands for a small request and 5000 for a large reply, so the size check covers
  // both ends.
  for (int objects : {20, 5000}) {  // a small request, a large reply
    std::string xml;
    for (int i = 0; i < objects; ++i)
      xml += "<Obj" + std::to_string(i) + "><Name dt:dt=\"string\">TS-" +
             std::to_string(i * 7919 % 10007) + "</Name><Port dt:dt=\"ui4\">3389</Port></Obj" +
             std::to_string(i) + ">";
    SCOPED_TRACE(xml.size());
    const auto *bytes = reinterpret_cast<const uint8_t *>(xml.data());
    std::vector<uint8_t> packed;
    ASSERT_TRUE(CompressPayload(bytes, xml.size(), packed));
    ASSERT_GE(packed.size(), 6u);
    EXPECT_EQ(0x78, packed[0]) << "deflate, 32 KiB window";
    // A zlib header's first two bytes, read as a big-endian number, must be a multiple of 31.
    EXPECT_EQ(0, (packed[0] * 256 + packed[1]) % 31) << "header check bits";
    EXPECT_EQ(0, packed[1] & 0x20) << "no preset dictionary";
    std::vector<uint8_t> zlib6(compressBound(uLong(xml.size())));
    uLongf zlibSize = uLongf(zlib6.size());
    ASSERT_EQ(Z_OK, compress2(zlib6.data(), &zlibSize, bytes, uLong(xml.size()), 6));
    // Bytes from CompressPayload must not exceed zlib's level 6 output for the same input.
    EXPECT_LE(packed.size(), zlibSize);
  }
}

// InflateInto writes into a fixed buffer: exact room gives kOk with produced equal to 50000, one
// byte less gives kTooLong, and a stream cut short or followed by an extra byte gives kCorrupt.
TEST(Compression, InflateIntoNeedsRoomForAllOfTheStream) {
  const auto input = Bytes(50000, false);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(CompressPayload(input.data(), input.size(), packed));
  std::vector<uint8_t> out(input.size());
  size_t produced = 0;
  EXPECT_EQ(InflateResult::kOk,
            InflateInto(packed.data(), packed.size(), out.data(), out.size(), produced));
  EXPECT_EQ(input.size(), produced);
  EXPECT_EQ(input, out);
  EXPECT_EQ(InflateResult::kTooLong,
            InflateInto(packed.data(), packed.size(), out.data(), out.size() - 1, produced));
  // Cut short: with room to spare it is corrupt (with none it may look too long).
  std::vector<uint8_t> spare(2 * input.size());
  EXPECT_EQ(InflateResult::kCorrupt,
            InflateInto(packed.data(), packed.size() - 1, spare.data(), spare.size(), produced));
  // From here packed has one extra byte after the stream end.
  packed.push_back(0);
  EXPECT_EQ(InflateResult::kCorrupt,
            InflateInto(packed.data(), packed.size(), out.data(), out.size(), produced));
  // A preset dictionary is not part of the protocol.
  const uint8_t withDictionary[] = {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00, 0, 0, 0, 1};
  EXPECT_EQ(InflateResult::kCorrupt,
            InflateInto(withDictionary, sizeof withDictionary, out.data(), out.size(), produced));
}

// 10 MiB of zeros packs to under 20000 bytes; with a 1000-byte limit decompression fails and
// leaves the output empty, while a limit equal to the full size is accepted, so reaching the limit
// exactly is allowed.
TEST(Compression, StopsAtTheOutputLimit) {
  // A small stream that inflates to 10 MB must not be inflated past the limit.
  const std::vector<uint8_t> zeros(10 * 1024 * 1024, 0);
  std::vector<uint8_t> packed, out;
  ASSERT_TRUE(CompressPayload(zeros.data(), zeros.size(), packed));
  ASSERT_LT(packed.size(), 20000u);
  EXPECT_FALSE(DecompressPayload(packed.data(), packed.size(), out, 1000));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(DecompressPayload(packed.data(), packed.size(), out, zeros.size()));
  EXPECT_EQ(out.size(), zeros.size());
}

}  // namespace
}  // namespace qz
