// Received bytes through the frame parser: a 20-byte header, then the
// payload (text length and data), as the channel's reading thread and
// ReceiveReply see them.
#include <cstddef>
#include <cstdint>

#include "net/Frame.h"
#include "net/PropertySetPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < qz::kFrameHeaderSize) return 0;
  qz::FrameHeader header = qz::DecodeFrameHeader(data);
  const uint8_t *payload = data + qz::kFrameHeaderSize;
  const size_t payloadSize = size - qz::kFrameHeaderSize;
  PropertySets::CPropertySetPtr out;
  // As received: the length field decides whether the frame is read at all.
  if (qz::IsValidFrameLength(header.length) && header.length - qz::kFrameHeaderSize == payloadSize)
    qz::ParseFramePayload(header, payload, payloadSize, qz::kMsgTypeRemoteSettings, 0, out);
  // And with the length made to fit, so that the payload checks run on every input.
  header.length = uint32_t(size > qz::kFrameMaxLength ? qz::kFrameMaxLength : size);
  if (qz::IsValidFrameLength(header.length))
    qz::ParseFramePayload(header, payload, header.length - qz::kFrameHeaderSize,
                          qz::kMsgTypeRemoteSettings, 0, out);
  return 0;
}
