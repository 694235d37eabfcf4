// The payload of a property-set frame: u32 text length L (bytes of the UTF-8
// XML text under "RootXML" including its NUL; 0 for no text), then the text
// or, with FRAME_COMPRESSED, its zlib stream. Pure functions over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/PropertySet.h"
#include "net/Frame.h"
#include "net/NetFailure.h"

namespace qz {

// Largest text a received payload may declare: a safety valve, not a feature
// limit. An enumeration of 100,000 objects of 2 KB is about 300 MiB of text.
// Memory for the text grows with what the data really inflates to (see
// DecodePropertySetPayload), never with what the peer declares.
constexpr uint32_t kMaxPayloadTextLength = 512u * 1024u * 1024u;

// Builds L and the data for the set (empty handle or empty set: L = 0, no data).
// On failure *why says whether the text was over the limit or not writable.
bool BuildPropertySetPayload(const PropertySets::CPropertySetPtr &set, uint16_t flags,
                             std::vector<uint8_t> &payload, NetFailure *why = nullptr);

// Texts a peer reads the same compressed or not, and that cost more to
// compress than to send: ASCII only, below this length (NUL included).
constexpr size_t kPlainTextLimit = 8 * 1024;

// As BuildPropertySetPayload with FRAME_COMPRESSED in flags, except that a
// text within kPlainTextLimit that is all ASCII is sent as it is: flags then
// loses FRAME_COMPRESSED. For a server's replies, which it may send either way.
bool BuildCompactPropertySetPayload(const PropertySets::CPropertySetPtr &set, uint16_t &flags,
                                    std::vector<uint8_t> &payload, NetFailure *why = nullptr);

// What decoding a received payload came to. Every outcome but kOk has logged
// its cause; out is changed only with kOk. Callers map each to one error:
enum class PayloadStatus {
  // out holds the set, or an empty handle when the text is not well-formed
  // XML (or holds no "RootXML" set); with no text out is left untouched.
  kOk,
  // The header is not the expected type, version 1 or command, or the frame
  // is too short to carry a text length: "Failed to read Remote Settings
  // Protocol XML packet.\n".
  kBadPacket,
  // The data is not a zlib stream, or does not hold exactly the declared
  // text length.
  kCorrupt,
  // The declared text length exceeds kMaxPayloadTextLength: nothing was
  // inflated. The log line names the limit.
  kTooLarge,
  // No memory for the text or for its set.
  kNoMemory,
};

// Short English name of an outcome, for logs and error records.
const char *PayloadStatusText(PayloadStatus status) noexcept;

// Checks the header against the expected type and command (0 accepts any),
// then turns the data into a set. textLength is the L the payload declared.
// Memory: a compressed text is inflated in one pass into a buffer of L bytes
// when L is within kReserveRatio times the data that arrived (plus 1 MiB);
// beyond that the buffer starts there and grows fourfold each time the
// stream proves to hold more. The set is built from that buffer in place.
PayloadStatus DecodePropertySetPayload(const FrameHeader &header, uint32_t textLength,
                                       const uint8_t *data, size_t dataSize, uint32_t expectedType,
                                       uint16_t expectedCommand,
                                       PropertySets::CPropertySetPtr &out);

// The same over a whole payload as received (L and data, header length - 20
// bytes); kBadPacket when it is too short to hold L or disagrees with the header.
PayloadStatus DecodeFramePayload(const FrameHeader &header, const uint8_t *payload,
                                 size_t payloadSize, uint32_t expectedType,
                                 uint16_t expectedCommand, PropertySets::CPropertySetPtr &out);

// kOk as true, for callers that need no reason.
bool ParsePropertySetPayload(const FrameHeader &header, uint32_t textLength, const uint8_t *data,
                             size_t dataSize, uint32_t expectedType, uint16_t expectedCommand,
                             PropertySets::CPropertySetPtr &out);
bool ParseFramePayload(const FrameHeader &header, const uint8_t *payload, size_t payloadSize,
                       uint32_t expectedType, uint16_t expectedCommand,
                       PropertySets::CPropertySetPtr &out);

// Ratio of declared text to compressed data up to which the whole declared
// length is reserved at once (XML frames compress 10 to 20 times).
constexpr size_t kReserveRatio = 32;

}  // namespace qz
