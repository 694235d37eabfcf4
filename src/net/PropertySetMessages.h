// Property sets over the message channel: requests out, replies and
// unsolicited messages in.
#pragma once

#include <cstdint>

#include "core/PropertySet.h"
#include "net/AsyncSocket.h"
#include "net/Frame.h"
#include "net/NetFailure.h"

namespace qz {

// Opens a request carrying the set; requestId receives its id. On failure
// *why says why (over the size limit, connection lost).
bool SendPropertySet(CQzAsyncSocket &channel, uint32_t type, uint16_t command, uint16_t flags,
                     const PropertySets::CPropertySetPtr &set, uint32_t &requestId,
                     NetFailure *why = nullptr);

// Sends a request that awaits no reply; requestId receives its id.
bool SendPropertySetUnanswered(CQzAsyncSocket &channel, uint32_t type, uint16_t command,
                               uint16_t flags, const PropertySets::CPropertySetPtr &set,
                               uint32_t &requestId, NetFailure *why = nullptr);

// Writes a frame carrying the set that opens no request: a server's reply
// (flags with FRAME_REPLY, the request's id) or message (id 0).
bool SendPropertySetMessage(CQzAsyncSocket &channel, uint32_t type, uint16_t command,
                            uint16_t flags, const PropertySets::CPropertySetPtr &set,
                            uint32_t requestId);

// Waits for the reply to requestId and parses it; out keeps its value unless
// the parse succeeds. A reply whose text is not property-set XML fails. On
// failure *why says why: no reply in time, connection lost, a reply over the
// size limit (the connection goes on), or a reply that cannot be read.
bool ReceiveReply(CQzAsyncSocket &channel, uint32_t requestId, uint32_t expectedType,
                  uint16_t expectedCommand, PropertySets::CPropertySetPtr &out, uint32_t timeoutMs,
                  NetFailure *why = nullptr);

// From inside the message callback: reads the payload of the frame whose
// header the callback received (all of it, whatever the outcome when the
// connection holds) and parses it. Time-out in seconds for the data. The
// buffer grows as the data arrives. A declared text length above
// maxTextLength fails before anything is inflated or parsed.
bool ReadUnsolicitedPayload(CQzAsyncSocket &channel, const FrameHeader &header,
                            uint32_t expectedType, uint16_t expectedCommand,
                            PropertySets::CPropertySetPtr &out, int timeoutSeconds,
                            uint32_t maxTextLength = UINT32_MAX);

}  // namespace qz
