/*
 * Encodes a property set as a frame payload and decodes received payloads back into sets. The
 * payload is a length word followed by plain or zlib text. BuildPayload serializes the set to XML
 * and writes L with the NUL counted. It then compresses the text or appends it plain, and the
 * compact variant drops compression for short ASCII text. Decoding checks the header, then L
 * against the data. It then inflates or widens the text into a TextBuffer and parses it in place
 * up to its first NUL. The Parse and Frame functions only reshape the inputs and results of
 * DecodePropertySetPayload.
 */
#include "net/PropertySetPayload.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "net/Compression.h"
#include "support/Log.h"

namespace qz {

using PropertySets::CPropertySetPtr;

namespace {

const char kBadPacket[] = "Failed to read Remote Settings Protocol XML packet.\n";
// Added to the ratio bound in Inflate so that small payloads get their whole declared length in
// one allocation.
constexpr size_t kReserveSlack = 1024 * 1024;

// A text buffer that is not zero-filled.
struct TextBuffer {
  // Allocated with new[] and no value-initialization, so a large text is not zeroed before
  // inflation overwrites it.
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
};

// Inflates the compressed text of exactly textLength bytes.
PayloadStatus Inflate(const uint8_t *data, size_t dataSize, uint32_t textLength, TextBuffer &text) {
  // Room bounded by what arrived: a peer that declares much more than its
  // data holds gets a buffer that grows only as the stream proves it.
  const size_t bound = dataSize > (SIZE_MAX - kReserveSlack) / kReserveRatio
                           ? SIZE_MAX
                           : dataSize * kReserveRatio + kReserveSlack;
  // Example: 100 KiB of data bounds room at 100 KiB × 32 + 1 MiB = 4.125 MiB. A declared L of 2
  // MiB is then reserved whole, and an L of 50 MiB starts at 4.125 MiB.
  size_t room = std::min<size_t>(textLength, bound);
  for (;;) {
    // The old buffer is freed before the larger one is allocated, so the two are never held
    // together. Each retry inflates the whole stream again from its start.
    text.bytes.reset();
    text.bytes.reset(new (std::nothrow) char[room]);
    if (!text.bytes) {
      LogTrace("No memory for a payload text of %zu bytes\n", room);
      return PayloadStatus::kNoMemory;
    }
    size_t produced = 0;
    switch (InflateInto(data, dataSize, reinterpret_cast<uint8_t *>(text.bytes.get()), room,
                        produced)) {
      case InflateResult::kOk:
        // The declared length must be exact, so a stream that ends short of L is corrupt too.
        if (produced != textLength) {
          LogTrace("Payload text length %u does not match its data (%zu)\n", textLength, produced);
          return PayloadStatus::kCorrupt;
        }
        text.size = produced;
        return PayloadStatus::kOk;
      case InflateResult::kTooLong:
        // Once room equals L, more output means the stream holds more than it declared.
        if (room == textLength) {
          LogTrace("Payload text length %u does not match its data (longer)\n", textLength);
          return PayloadStatus::kCorrupt;
        }
        // Quadruples room, capped at L. With L = 50 MiB, 4.125 MiB grows to 16.5 MiB, then to 50
        // MiB because 16.5 MiB is above L/4 = 12.5 MiB.
        room = room > textLength / 4 ? textLength : room * 4;
        break;
      case InflateResult::kCorrupt:
        return PayloadStatus::kCorrupt;
      case InflateResult::kNoMemory:
        return PayloadStatus::kNoMemory;
    }
  }
}

// Uncompressed data is taken byte for byte as UTF-16 units of the same value.
PayloadStatus Widen(const uint8_t *p, size_t n, TextBuffer &text) {
  // Counts bytes of 0x80 and above, each of which needs two UTF-8 bytes, so the output size is
  // exact.
  size_t high = 0;
  for (size_t i = 0; i < n; ++i) high += p[i] >> 7;
  text.bytes.reset(new (std::nothrow) char[n + high]);
  if (!text.bytes) {
    LogTrace("No memory for a payload text of %zu bytes\n", n + high);
    return PayloadStatus::kNoMemory;
  }
  char *o = text.bytes.get();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    // Bytes below 0x80 stay single. Any other byte becomes the two-byte UTF-8 form of the same
    // code point, so 0xE9 becomes C3 A9.
    if (b < 0x80) {
      *o++ = static_cast<char>(b);
    } else {
      *o++ = static_cast<char>(0xC0 | (b >> 6));
      *o++ = static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  text.size = n + high;
  return PayloadStatus::kOk;
}

// The length up to the first NUL, or n when there is none. The parser sees only this span, so the
// terminating NUL and anything after it are dropped.
size_t TextEnd(const char *p, size_t n) {
  const void *nul = std::memchr(p, 0, n);
  return nul ? static_cast<size_t>(static_cast<const char *>(nul) - p) : n;
}

}  // namespace

namespace {

bool IsAscii(const std::string &text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// flags in: whether to compress; `compact`: a short ASCII text goes plain
// (flags out says which).
bool BuildPayload(const CPropertySetPtr &set, uint16_t &flags, bool compact,
                  std::vector<uint8_t> &payload, NetFailure *why) {
  std::string text;
  // An empty handle or an empty set writes only L = 0 and no data.
  bool hasText = set && !set->Empty();
  if (hasText) {
    try {
      text = PropertySets::PropertySetToXmlUtf8(set, PropertySets::kRootXml,
                                                PropertySets::kUnlimitedDepth);
    } catch (...) {
      LogTrace("Failed to serialize PropertySet to string\n");
      SetNetFailure(why, NetFailureKind::kSendFailed, "the request cannot be written as XML");
      return false;
    }
  }
  // Four zero bytes hold L, and they stay zero when there is no text.
  payload.assign(4, 0);
  if (!hasText) return true;
  // The NUL is counted, so a text of exactly kFrameMaxLength characters is already over the limit.
  if (text.size() + 1 > kFrameMaxLength) {
    LogTrace("Failed to serialize PropertySet to string\n");
    SetNetFailure(why, NetFailureKind::kRequestTooLarge,
                  "the request's text of " + std::to_string(text.size() + 1) +
                      " bytes is over the " + ByteSizeText(kFrameMaxLength) + " limit",
                  text.size() + 1, kFrameMaxLength);
    return false;
  }
  const uint32_t textLength = uint32_t(text.size() + 1);  // with its NUL
  WriteLE32(payload.data(), textLength);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text.c_str());
  // Only the compact path gets here with compact set. Flags is a reference, so the cleared bit
  // reaches BuildCompactPropertySetPayload's caller and the frame header matches the payload.
  if (compact && textLength <= kPlainTextLimit && IsAscii(text))
    flags &= uint16_t(~FRAME_COMPRESSED);
  if (flags & FRAME_COMPRESSED) {
    if (CompressPayload(bytes, textLength, payload)) return true;
    SetNetFailure(why, NetFailureKind::kSendFailed, "the request cannot be compressed");
    return false;
  }
  // The plain text is sent with its NUL, which matches the L written above.
  payload.insert(payload.end(), bytes, bytes + textLength);
  return true;
}

}  // namespace

bool BuildPropertySetPayload(const CPropertySetPtr &set, uint16_t flags,
                             std::vector<uint8_t> &payload, NetFailure *why) {
  return BuildPayload(set, flags, false, payload, why);
}

bool BuildCompactPropertySetPayload(const CPropertySetPtr &set, uint16_t &flags,
                                    std::vector<uint8_t> &payload, NetFailure *why) {
  flags |= FRAME_COMPRESSED;
  return BuildPayload(set, flags, true, payload, why);
}

// These texts begin the kReplyUnreadable detail that ReceiveReply builds.
const char *PayloadStatusText(PayloadStatus status) noexcept {
  switch (status) {
    case PayloadStatus::kOk:
      return "ok";
    case PayloadStatus::kBadPacket:
      return "not a reply of the expected kind";
    case PayloadStatus::kCorrupt:
      return "corrupt reply data";
    case PayloadStatus::kTooLarge:
      return "reply text over the size limit";
    case PayloadStatus::kNoMemory:
      return "no memory for the reply";
  }
  return "unknown";
}

PayloadStatus DecodePropertySetPayload(const FrameHeader &header, uint32_t textLength,
                                       const uint8_t *data, size_t dataSize, uint32_t expectedType,
                                       uint16_t expectedCommand, CPropertySetPtr &out) {
  // The header is checked only when the remote-settings type is expected. For other expected types
  // decoding goes straight to the length checks.
  if (expectedType == kMsgTypeRemoteSettings) {
    if (header.type != kMsgTypeRemoteSettings || header.version != 1 ||
        (expectedCommand != 0 && header.command != expectedCommand) ||
        header.length < kFrameMinTextFrame) {
      LogTrace(kBadPacket);
      return PayloadStatus::kBadPacket;
    }
  }
  // No data is valid only with L = 0, and out then keeps its value.
  if (dataSize == 0) {
    if (textLength != 0) {
      LogTrace("Payload declares %u text bytes but carries none\n", textLength);
      return PayloadStatus::kCorrupt;
    }
    return PayloadStatus::kOk;
  }
  // Rejected before any allocation, so declaring an L over the limit costs nothing.
  if (textLength > kMaxPayloadTextLength) {
    LogMessage(kLogError, kLogModuleLogger, 0,
               "Payload text of %u bytes exceeds the limit of %u bytes\n", textLength,
               kMaxPayloadTextLength);
    return PayloadStatus::kTooLarge;
  }
  // Data present with L = 0 does not agree with itself.
  if (textLength == 0) {
    LogTrace("Payload text length %u does not match its data\n", textLength);
    return PayloadStatus::kCorrupt;
  }
  TextBuffer text;
  PayloadStatus status;
  if (header.flags & FRAME_COMPRESSED) {
    status = Inflate(data, dataSize, textLength, text);
  } else if (dataSize != textLength) {
    LogTrace("Payload text length %u does not match its data (%zu)\n", textLength, dataSize);
    status = PayloadStatus::kCorrupt;
  } else {
    status = Widen(data, dataSize, text);
  }
  if (status != PayloadStatus::kOk) return status;
  // Any exception while building the set is reported as kNoMemory.
  try {
    // The text ends at its first NUL; the set is built in its own buffer.
    out = PropertySets::XmlToPropertySetUtf8InPlace(
        text.bytes.get(), TextEnd(text.bytes.get(), text.size), PropertySets::kRootXml, false);
  } catch (...) {
    LogTrace("No memory for the set of a payload text of %zu bytes\n", text.size);
    return PayloadStatus::kNoMemory;
  }
  return PayloadStatus::kOk;
}

PayloadStatus DecodeFramePayload(const FrameHeader &header, const uint8_t *payload,
                                 size_t payloadSize, uint32_t expectedType,
                                 uint16_t expectedCommand, CPropertySetPtr &out) {
  // The length check comes first, so the subtraction cannot wrap. The payload must then be exactly
  // what the header announces and hold L. A frame of header plus 4 bytes yields L with empty data.
  if (header.length < kFrameMinTextFrame || payloadSize < 4 ||
      payloadSize != size_t(header.length) - kFrameHeaderSize) {
    LogTrace(kBadPacket);
    return PayloadStatus::kBadPacket;
  }
  return DecodePropertySetPayload(header, ReadLE32(payload), payload + 4, payloadSize - 4,
                                  expectedType, expectedCommand, out);
}

bool ParsePropertySetPayload(const FrameHeader &header, uint32_t textLength, const uint8_t *data,
                             size_t dataSize, uint32_t expectedType, uint16_t expectedCommand,
                             CPropertySetPtr &out) {
  return DecodePropertySetPayload(header, textLength, data, dataSize, expectedType, expectedCommand,
                                  out) == PayloadStatus::kOk;
}

bool ParseFramePayload(const FrameHeader &header, const uint8_t *payload, size_t payloadSize,
                       uint32_t expectedType, uint16_t expectedCommand, CPropertySetPtr &out) {
  return DecodeFramePayload(header, payload, payloadSize, expectedType, expectedCommand, out) ==
         PayloadStatus::kOk;
}

}  // namespace qz
