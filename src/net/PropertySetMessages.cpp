/*
 * Turns property sets into frames on a CQzAsyncSocket and turns reply or unsolicited frames back
 * into sets. The three send functions each build the payload with BuildPropertySetPayload, then
 * use a different channel call. SendRequest opens a request that expects a reply, SendUnanswered
 * opens one that expects none, and SendMessage opens none. ReceiveReply waits for the reply to an
 * id that was already sent and decodes the whole payload through DecodeFramePayload.
 * ReadUnsolicitedPayload reads a frame's payload itself, after the callback has received the
 * header, and hands it to ParsePropertySetPayload.
 */
#include "net/PropertySetMessages.h"

#include <vector>

#include "net/PropertySetPayload.h"
#include "support/Log.h"

namespace qz {

using PropertySets::CPropertySetPtr;

bool SendPropertySet(CQzAsyncSocket &channel, uint32_t type, uint16_t command, uint16_t flags,
                     const CPropertySetPtr &set, uint32_t &requestId, NetFailure *why) {
  std::vector<uint8_t> payload;
  if (!BuildPropertySetPayload(set, flags, payload, why)) {
    // Only the size failure is logged here; other failures reach the caller through *why alone.
    // With a null why nothing is logged.
    if (why && why->kind == NetFailureKind::kRequestTooLarge)
      LogMessage(kLogError, kLogModuleLogger, 0, "Request %u not sent: %s\n", unsigned(command),
                 why->detail.c_str());
    return false;
  }
  // SendRequest can also report kRequestTooLarge, and that case is logged in the same way below.
  if (channel.SendRequest(type, command, flags, payload.data(), payload.size(), requestId, why))
    return true;
  if (why && why->kind == NetFailureKind::kRequestTooLarge)
    LogMessage(kLogError, kLogModuleLogger, 0, "Request %u not sent: %s\n", unsigned(command),
               why->detail.c_str());
  return false;
}

bool SendPropertySetUnanswered(CQzAsyncSocket &channel, uint32_t type, uint16_t command,
                               uint16_t flags, const CPropertySetPtr &set, uint32_t &requestId,
                               NetFailure *why) {
  std::vector<uint8_t> payload;
  if (!BuildPropertySetPayload(set, flags, payload, why)) return false;
  return channel.SendUnanswered(type, command, flags, payload.data(), payload.size(), requestId,
                                why);
}

bool SendPropertySetMessage(CQzAsyncSocket &channel, uint32_t type, uint16_t command,
                            uint16_t flags, const CPropertySetPtr &set, uint32_t requestId) {
  std::vector<uint8_t> payload;
  // No NetFailure on this path: a failure shows only as a false return.
  if (!BuildPropertySetPayload(set, flags, payload)) return false;
  return channel.SendMessage(type, command, flags, payload.data(), payload.size(), requestId);
}

bool ReceiveReply(CQzAsyncSocket &channel, uint32_t requestId, uint32_t expectedType,
                  uint16_t expectedCommand, CPropertySetPtr &out, uint32_t timeoutMs,
                  NetFailure *why) {
  FrameHeader header;
  std::vector<uint8_t> payload;
  // A local record is filled even when why is null, so a reply that is too large can still be
  // logged.
  NetFailure waitFailure;
  if (!channel.WaitForReply(requestId, header, payload, timeoutMs, &waitFailure)) {
    if (waitFailure.kind == NetFailureKind::kReplyTooLarge)
      LogMessage(kLogError, kLogModuleLogger, 0, "Reply to request %u refused: %s\n",
                 unsigned(requestId), waitFailure.detail.c_str());
    if (why) *why = std::move(waitFailure);
    return false;
  }
  // The payload was read whole, so a reply the decoder refuses costs this
  // request only; the connection goes on.
  const uint32_t textLength = payload.size() >= 4 ? ReadLE32(payload.data()) : 0;
  // Decoding into a copy leaves out unchanged on every failure. A kOk with no data leaves parsed
  // holding out's old value, and out gets that value back.
  CPropertySetPtr parsed = out;
  const PayloadStatus status = DecodeFramePayload(header, payload.data(), payload.size(),
                                                  expectedType, expectedCommand, parsed);
  switch (status) {
    case PayloadStatus::kOk:
      break;
    case PayloadStatus::kTooLarge:
      SetNetFailure(why, NetFailureKind::kReplyTooLarge,
                    "the reply declares " + std::to_string(textLength) +
                        " bytes of text, over the " + ByteSizeText(kMaxPayloadTextLength) +
                        " reply text limit",
                    textLength, kMaxPayloadTextLength);
      return false;
    default:
      SetNetFailure(why, NetFailureKind::kReplyUnreadable,
                    std::string(PayloadStatusText(status)) + " (command " +
                        std::to_string(header.command) + ", " + std::to_string(header.length) +
                        " bytes)");
      return false;
  }
  // A kOk with an empty handle means the text was not property-set XML. With L = 0 an empty handle
  // stands for no text and is accepted.
  if (textLength != 0 && !parsed) {
    SetNetFailure(why, NetFailureKind::kReplyUnreadable,
                  "the reply's text is not property-set XML");
    return false;
  }
  out = std::move(parsed);
  return true;
}

bool ReadUnsolicitedPayload(CQzAsyncSocket &channel, const FrameHeader &header,
                            uint32_t expectedType, uint16_t expectedCommand, CPropertySetPtr &out,
                            int timeoutSeconds, uint32_t maxTextLength) {
  if (header.length < kFrameMinTextFrame) {
    // Too short for a text length: consume what there is so the next frame
    // stays intact, and fail.
    uint8_t rest[4];
    // Header lengths include the header, so what follows it here is shorter than the four bytes of
    // a text length and fits rest.
    const size_t have = header.length > kFrameHeaderSize ? header.length - kFrameHeaderSize : 0;
    channel.ReadLocked(rest, have, 0);
    LogTrace("Failed to read Remote Settings Protocol XML packet.\n");
    return false;
  }
  uint8_t lengthBytes[4];
  if (!channel.ReadLocked(lengthBytes, sizeof lengthBytes, 0)) return false;
  // A frame of exactly header plus L carries no text, so out keeps its value and the read
  // succeeds.
  if (header.length == kFrameMinTextFrame) return true;  // no text: output untouched
  const size_t dataSize = header.length - kFrameMinTextFrame;
  const uint32_t textLength = ReadLE32(lengthBytes);
  // The limit is checked before the data is read, so an oversized declaration never gets a buffer.
  if (textLength > maxTextLength) {
    // The data is still consumed, so the next frame stays intact.
    channel.SkipLocked(dataSize, timeoutSeconds);
    LogTrace("Payload text length %u above the limit of %u\n", textLength, maxTextLength);
    return false;
  }
  std::vector<uint8_t> data;
  // The buffer grows only as bytes arrive, so a large declared length that is never sent does not
  // reserve memory up front.
  if (!channel.ReadLockedGrowing(data, dataSize, timeoutSeconds)) {
    LogTrace("Failed to read string payload\n");
    return false;
  }
  // L is passed separately because its four bytes were already consumed and data holds only what
  // follows them.
  return ParsePropertySetPayload(header, textLength, data.data(), data.size(), expectedType,
                                 expectedCommand, out);
}

}  // namespace qz
