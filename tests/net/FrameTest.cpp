/*
 * Checks the fixed frame header: its byte layout on the wire, how BuildFrameHeader picks a version
 * for each message type, adds the channel flag and sets the total length, and which length fields
 * a reader rejects.
 */
#include "net/Frame.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// The expected bytes show the layout, each field low byte first: type at offsets 0-3, version at
// 4-7, command at 8-9, flags at 10-11, length at 12-15 and request id at 16-19. For example,
// length 0x01020304 is stored as 04 03 02 01.
TEST(FrameHeader, EncodesLittleEndianFieldsAtTheirOffsets) {
  FrameHeader h;
  h.type = 0x517A0011;
  h.version = 1;
  h.command = 0x0125;
  h.flags = 0x0007;
  h.length = 0x01020304;
  h.requestId = 0xA0B0C0D0;
  uint8_t bytes[kFrameHeaderSize];
  EncodeFrameHeader(h, bytes);
  const uint8_t expected[kFrameHeaderSize] = {0x11, 0x00, 0x7A, 0x51, 1,    0,    0,
                                              0,    0x25, 0x01, 0x07, 0x00, 0x04, 0x03,
                                              0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0};
  EXPECT_EQ(0, memcmp(bytes, expected, sizeof bytes));
  const FrameHeader back = DecodeFrameHeader(bytes);
  EXPECT_EQ(back.type, h.type);
  EXPECT_EQ(back.version, h.version);
  EXPECT_EQ(back.command, h.command);
  EXPECT_EQ(back.flags, h.flags);
  EXPECT_EQ(back.length, h.length);
  EXPECT_EQ(back.requestId, h.requestId);
}

TEST(FrameHeader, BuildsVersionsOfTheFourTypesAndAddsChannelFlag) {
  struct Case {
    uint32_t type;
    uint32_t version;
  } cases[] = {{0x517A0001, 3}, {0x517A0003, 4}, {0x517A0011, 1}, {0x517A0012, 1}};
  for (const Case &c : cases) {
    FrameHeader h;
    // The length is the 20-byte header plus the 4 payload bytes, giving 24, and the request id and
    // command pass through unchanged.
    ASSERT_TRUE(BuildFrameHeader(c.type, 37, FRAME_COMPRESSED, 4, 9, h)) << std::hex << c.type;
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.flags, FRAME_COMPRESSED | FRAME_CHANNEL);
    EXPECT_EQ(h.length, 24u);
    EXPECT_EQ(h.requestId, 9u);
    EXPECT_EQ(h.command, 37);
  }
  FrameHeader h;
  EXPECT_FALSE(BuildFrameHeader(0x517A0002, 1, 0, 0, 1, h)) << "type outside the table";
  // A payload one byte longer than kFrameMaxLength minus the header is refused, while a payload of
  // exactly that size is accepted on the next line.
  EXPECT_FALSE(BuildFrameHeader(0x517A0011, 1, 0, kFrameMaxLength - kFrameHeaderSize + 1, 1, h))
      << "frame longer than a peer accepts";
  EXPECT_TRUE(BuildFrameHeader(0x517A0011, 1, 0, kFrameMaxLength - kFrameHeaderSize, 1, h));
}

TEST(FrameHeader, LengthFieldBoundsThatEndTheConnection) {
  // Valid lengths run from the bare 20-byte header up to 64 MiB inclusive. Any other value is
  // rejected, including zero and the all-ones value.
  EXPECT_FALSE(IsValidFrameLength(0));
  EXPECT_FALSE(IsValidFrameLength(19));
  EXPECT_TRUE(IsValidFrameLength(20));
  EXPECT_TRUE(IsValidFrameLength(64u * 1024 * 1024));
  EXPECT_FALSE(IsValidFrameLength(64u * 1024 * 1024 + 1));
  EXPECT_FALSE(IsValidFrameLength(0xFFFFFFFF));
}

}  // namespace
}  // namespace qz
