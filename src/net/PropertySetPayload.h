// The payload of a property-set frame: u32 text length L (bytes of the UTF-8
// XML text under "RootXML" including its NUL; 0 for no text), then the text
// or, with FRAME_COMPRESSED, its zlib stream. Pure functions over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/PropertySet.h"
#include "net/Frame.h"

namespace qz {

// Largest text a received payload may declare; bounds what inflating may
// allocate whatever the peer claims.
constexpr uint32_t kMaxPayloadTextLength = 256u * 1024u * 1024u;

// Builds L and the data for the set (empty handle or empty set: L = 0, no data).
bool BuildPropertySetPayload(const PropertySets::CPropertySetPtr &set, uint16_t flags,
                             std::vector<uint8_t> &payload);

// Checks the header against the expected type and command (0 accepts any),
// then turns the data into a set. textLength is the L the payload declared.
// With no data the output is left untouched; text that is not well-formed
// gives an empty handle and still succeeds. A text length that disagrees
// with the data fails.
bool ParsePropertySetPayload(const FrameHeader &header, uint32_t textLength, const uint8_t *data,
                             size_t dataSize, uint32_t expectedType, uint16_t expectedCommand,
                             PropertySets::CPropertySetPtr &out);

// The same over a whole payload as received (L and data, header length - 20
// bytes); fails when it is too short to hold L or disagrees with the header.
bool ParseFramePayload(const FrameHeader &header, const uint8_t *payload, size_t payloadSize,
                       uint32_t expectedType, uint16_t expectedCommand,
                       PropertySets::CPropertySetPtr &out);

}  // namespace qz
