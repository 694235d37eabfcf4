#include "net/PropertySetPayload.h"

#include <cstring>
#include <string>

#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "net/Compression.h"
#include "support/Log.h"

namespace qz {

using PropertySets::CPropertySetPtr;

static const char kBadPacket[] = "Failed to read Remote Settings Protocol XML packet.\n";

bool BuildPropertySetPayload(const CPropertySetPtr &set, uint16_t flags,
                             std::vector<uint8_t> &payload) {
  std::string text;
  bool hasText = set && !set->Empty();
  if (hasText) {
    try {
      text = PropertySets::PropertySetToXmlUtf8(set, PropertySets::kRootXml, PropertySets::kUnlimitedDepth);
    } catch (...) {
      LogTrace("Failed to serialize PropertySet to string\n");
      return false;
    }
  }
  payload.assign(4, 0);
  if (!hasText) return true;
  if (text.size() + 1 > kFrameMaxLength) {
    LogTrace("Failed to serialize PropertySet to string\n");
    return false;
  }
  const uint32_t textLength = uint32_t(text.size() + 1);  // with its NUL
  WriteLE32(payload.data(), textLength);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text.c_str());
  if (flags & FRAME_COMPRESSED) return CompressPayload(bytes, textLength, payload);
  payload.insert(payload.end(), bytes, bytes + textLength);
  return true;
}

// Uncompressed data is taken byte for byte as UTF-16 units of the same value.
static std::string WidenBytesToUtf8(const uint8_t *p, size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    if (b < 0x80) {
      s.push_back(char(b));
    } else {
      s.push_back(char(0xC0 | (b >> 6)));
      s.push_back(char(0x80 | (b & 0x3F)));
    }
  }
  return s;
}

static size_t TextEnd(const uint8_t *p, size_t n) {
  const void *nul = std::memchr(p, 0, n);
  return nul ? size_t(static_cast<const uint8_t *>(nul) - p) : n;
}

bool ParsePropertySetPayload(const FrameHeader &header, uint32_t textLength, const uint8_t *data,
                             size_t dataSize, uint32_t expectedType, uint16_t expectedCommand,
                             CPropertySetPtr &out) {
  if (expectedType == kMsgTypeRemoteSettings) {
    if (header.type != kMsgTypeRemoteSettings || header.version != 1 ||
        (expectedCommand != 0 && header.command != expectedCommand) ||
        header.length < kFrameMinTextFrame) {
      LogTrace(kBadPacket);
      return false;
    }
  }
  if (dataSize == 0) {
    if (textLength != 0) {
      LogTrace("Payload declares %u text bytes but carries none\n", textLength);
      return false;
    }
    return true;
  }
  if (textLength == 0 || textLength > kMaxPayloadTextLength) {
    LogTrace("Payload text length %u does not match its data\n", textLength);
    return false;
  }
  std::string utf8;
  if (header.flags & FRAME_COMPRESSED) {
    std::vector<uint8_t> text;
    if (!DecompressPayload(data, dataSize, text, textLength)) return false;
    if (text.size() != textLength) {
      LogTrace("Payload text length %u does not match its data (%zu)\n", textLength, text.size());
      return false;
    }
    utf8.assign(reinterpret_cast<const char *>(text.data()), TextEnd(text.data(), text.size()));
  } else {
    if (dataSize != textLength) {
      LogTrace("Payload text length %u does not match its data (%zu)\n", textLength, dataSize);
      return false;
    }
    utf8 = WidenBytesToUtf8(data, TextEnd(data, dataSize));
  }
  try {
    out = PropertySets::XmlToPropertySetUtf8(utf8, PropertySets::kRootXml, false);
  } catch (...) {
    return false;
  }
  return true;
}

bool ParseFramePayload(const FrameHeader &header, const uint8_t *payload, size_t payloadSize,
                       uint32_t expectedType, uint16_t expectedCommand, CPropertySetPtr &out) {
  if (header.length < kFrameMinTextFrame || payloadSize < 4 ||
      payloadSize != size_t(header.length) - kFrameHeaderSize) {
    LogTrace(kBadPacket);
    return false;
  }
  return ParsePropertySetPayload(header, ReadLE32(payload), payload + 4, payloadSize - 4,
                                 expectedType, expectedCommand, out);
}

}  // namespace qz
