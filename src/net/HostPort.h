// A service address as the client and qzsettd's command line take it:
// "host", "host:port" or "[v6-address]:port". A text with more than one colon
// and no brackets is a bare IPv6 literal, taken whole as the host. Pure: no
// name is resolved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// False when the host is empty, or when a port is given that is not 1 to 5
// decimal digits of at most 65535. hasPort says whether the text named a port
// (port is 0 when it did not); each caller decides what a missing port means.
bool ParseHostPort(std::string_view text, std::string &host, uint16_t &port, bool &hasPort);

}  // namespace qz
