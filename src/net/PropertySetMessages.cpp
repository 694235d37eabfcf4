#include "net/PropertySetMessages.h"

#include <vector>

#include "net/PropertySetPayload.h"
#include "support/Log.h"

namespace qz {

using PropertySets::CPropertySetPtr;

bool SendPropertySet(CQzAsyncSocket &channel, uint32_t type, uint16_t command, uint16_t flags,
                     const CPropertySetPtr &set, uint32_t &requestId) {
  std::vector<uint8_t> payload;
  if (!BuildPropertySetPayload(set, flags, payload)) return false;
  return channel.SendRequest(type, command, flags, payload.data(), payload.size(), requestId);
}

bool SendPropertySetUnanswered(CQzAsyncSocket &channel, uint32_t type, uint16_t command,
                               uint16_t flags, const CPropertySetPtr &set, uint32_t &requestId) {
  std::vector<uint8_t> payload;
  if (!BuildPropertySetPayload(set, flags, payload)) return false;
  return channel.SendUnanswered(type, command, flags, payload.data(), payload.size(), requestId);
}

bool SendPropertySetMessage(CQzAsyncSocket &channel, uint32_t type, uint16_t command,
                            uint16_t flags, const CPropertySetPtr &set, uint32_t requestId) {
  std::vector<uint8_t> payload;
  if (!BuildPropertySetPayload(set, flags, payload)) return false;
  return channel.SendMessage(type, command, flags, payload.data(), payload.size(), requestId);
}

bool ReceiveReply(CQzAsyncSocket &channel, uint32_t requestId, uint32_t expectedType,
                  uint16_t expectedCommand, CPropertySetPtr &out, uint32_t timeoutMs) {
  FrameHeader header;
  std::vector<uint8_t> payload;
  if (!channel.WaitForReply(requestId, header, payload, timeoutMs)) return false;
  // A reply too short to hold its text length fails here, not by reading
  // past its payload.
  return ParseFramePayload(header, payload.data(), payload.size(), expectedType, expectedCommand,
                           out);
}

bool ReadUnsolicitedPayload(CQzAsyncSocket &channel, const FrameHeader &header,
                            uint32_t expectedType, uint16_t expectedCommand, CPropertySetPtr &out,
                            int timeoutSeconds, uint32_t maxTextLength) {
  if (header.length < kFrameMinTextFrame) {
    // Too short for a text length: consume what there is so the next frame
    // stays intact, and fail.
    uint8_t rest[4];
    const size_t have = header.length > kFrameHeaderSize ? header.length - kFrameHeaderSize : 0;
    channel.ReadLocked(rest, have, 0);
    LogTrace("Failed to read Remote Settings Protocol XML packet.\n");
    return false;
  }
  uint8_t lengthBytes[4];
  if (!channel.ReadLocked(lengthBytes, sizeof lengthBytes, 0)) return false;
  if (header.length == kFrameMinTextFrame) return true;  // no text: output untouched
  const size_t dataSize = header.length - kFrameMinTextFrame;
  const uint32_t textLength = ReadLE32(lengthBytes);
  if (textLength > maxTextLength) {
    // The data is still consumed, so the next frame stays intact.
    channel.SkipLocked(dataSize, timeoutSeconds);
    LogTrace("Payload text length %u above the limit of %u\n", textLength, maxTextLength);
    return false;
  }
  std::vector<uint8_t> data;
  if (!channel.ReadLockedGrowing(data, dataSize, timeoutSeconds)) {
    LogTrace("Failed to read string payload\n");
    return false;
  }
  return ParsePropertySetPayload(header, textLength, data.data(), data.size(), expectedType,
                                 expectedCommand, out);
}

}  // namespace qz
