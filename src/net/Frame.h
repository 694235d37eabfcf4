// The wire frame: a 20-byte little-endian header and a payload that carries
// a text length and the (optionally compressed) text. Pure functions over
// bytes, so that parsing can be tested and fuzzed without a socket.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

constexpr uint32_t kFrameHeaderSize = 20;
// Header plus the u32 text length: the smallest frame that can carry a text.
constexpr uint32_t kFrameMinTextFrame = 24;
// A larger length field cannot be a real frame; the stream is lost.
constexpr uint32_t kFrameMaxLength = 64u * 1024u * 1024u;

constexpr uint16_t FRAME_COMPRESSED = 0x1;
constexpr uint16_t FRAME_CHANNEL = 0x2;
constexpr uint16_t FRAME_REPLY = 0x4;

constexpr uint32_t kMsgType01 = 0x517A0001;
constexpr uint32_t kMsgType03 = 0x517A0003;
constexpr uint32_t kMsgTypeRemoteSettings = 0x517A0011;
constexpr uint32_t kMsgType12 = 0x517A0012;

struct FrameHeader {
  uint32_t type = 0;
  uint32_t version = 0;
  uint16_t command = 0;
  uint16_t flags = 0;
  uint32_t length = 0;  // whole frame, header included
  uint32_t requestId = 0;
};

// Version of a message type the channel builds headers for; false for any
// other type.
bool FrameTypeVersion(uint32_t type, uint32_t &version) noexcept;

// Header of a frame the channel sends: version from the type table, FRAME_CHANNEL
// added, length = header + payload. False for an unknown type or a frame
// longer than kFrameMaxLength.
bool BuildFrameHeader(uint32_t type, uint16_t command, uint16_t flags, size_t payloadLength,
                      uint32_t requestId, FrameHeader &out) noexcept;

void EncodeFrameHeader(const FrameHeader &header, uint8_t out[kFrameHeaderSize]) noexcept;
FrameHeader DecodeFrameHeader(const uint8_t in[kFrameHeaderSize]) noexcept;

// A received length below the header size or above kFrameMaxLength means the
// stream cannot be resynchronised.
inline bool IsValidFrameLength(uint32_t length) noexcept {
  return length >= kFrameHeaderSize && length <= kFrameMaxLength;
}

uint32_t ReadLE32(const uint8_t *p) noexcept;
void WriteLE32(uint8_t *p, uint32_t v) noexcept;

}  // namespace qz
