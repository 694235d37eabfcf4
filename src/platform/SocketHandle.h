// The socket handle type and error texts, for code that only passes sockets
// around: the system's socket headers (and <windows.h> with their macros)
// stay out of it. The calls are in platform/Sockets.h.
#pragma once

#include <cstdint>
#include <string>

struct sockaddr_storage;

namespace qz {

#ifdef _WIN32
using SocketHandle = uintptr_t;  // SOCKET
constexpr SocketHandle kInvalidSocket = ~SocketHandle(0);
#else
using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;
#endif

// Text of an errno value that a socket call left (socket numbers included).
std::string SocketErrorText(int err);
// Text of a getaddrinfo result that is not 0.
std::string ResolveErrorText(int rc);

}  // namespace qz
