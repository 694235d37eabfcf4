#include "net/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "common/LogCapture.h"

namespace qz {
namespace {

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
  ASSERT_EQ(uncompress(out.data(), &size, packed.data(), uLong(packed.size())), Z_OK);
  EXPECT_EQ(out, input);
}

TEST(Compression, RejectsBadStreams) {
  const auto input = Bytes(4000, true);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(CompressPayload(input.data(), input.size(), packed));
  std::vector<uint8_t> truncated(packed.begin(), packed.end() - 6);
  std::vector<uint8_t> trailing = packed;
  trailing.push_back(0);
  std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
  struct Case {
    const char *name;
    const std::vector<uint8_t> &data;
  } cases[] = {{"truncated", truncated}, {"trailing byte", trailing}, {"not zlib", garbage}};
  for (const Case &c : cases) {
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
  EXPECT_EQ(log.Count("Failed to decompress buffer (-3)"), 1) << log.Text();
}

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
