// The socket handle type, for headers that only pass sockets around (the
// system's socket headers stay out of them; see platform/Sockets.h).
#pragma once

#include <cstdint>

struct sockaddr_storage;

namespace qz {

#ifdef _WIN32
using SocketHandle = uintptr_t;  // SOCKET
constexpr SocketHandle kInvalidSocket = ~SocketHandle(0);
#else
using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;
#endif

}  // namespace qz
