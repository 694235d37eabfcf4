// The IPv4 address of a connected socket's peer, as the administrator-session
// list reports it.
#pragma once

#include <cstdint>

namespace qzsettd {

// The address as a number (127.0.0.1 is 0x7F000001); 0 for anything else.
uint32_t PeerIPv4Address(int fd);

}  // namespace qzsettd
