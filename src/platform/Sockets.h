// The system's TCP sockets behind one set of calls: POSIX sockets on Linux,
// Windows Sockets 2 on Windows. Every call that fails leaves a POSIX errno
// value in errno on both, so callers test and log one set of numbers.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <string>

#include "platform/SocketHandle.h"

namespace qz {

// Starts the socket library once per process; every call below that needs
// it starts it too. False when sockets cannot be used.
bool StartSockets();

// A TCP stream socket that child processes do not inherit.
SocketHandle OpenStreamSocket(int family, bool nonBlocking);
int CloseSocket(SocketHandle s);
// Ends both directions, or (sendOnly) only sending. Another thread blocked
// on the socket returns at once.
int ShutdownSocket(SocketHandle s, bool sendOnly);
bool SetSocketNonBlocking(SocketHandle s, bool nonBlocking);

// send (never raising SIGPIPE) and recv: bytes moved, 0 at the peer's end
// (recv), -1 with errno. A receive time-out shows as EAGAIN.
long SendSome(SocketHandle s, const void *bytes, size_t length);
long ReceiveSome(SocketHandle s, void *buffer, size_t size);
// Receive time-out of blocking reads in seconds; 0 waits without limit.
int SetReceiveTimeout(SocketHandle s, int seconds);
int SetSocketOption(SocketHandle s, int level, int name, int value);
int SetSocketLinger(SocketHandle s, bool on, int seconds);

// connect; a non-blocking one in progress fails with EINPROGRESS.
int ConnectSocket(SocketHandle s, const sockaddr *address, socklen_t length);
// The error a non-blocking connect ended with (SO_ERROR) as an errno value;
// -1 when it cannot be read.
int PendingSocketError(SocketHandle s);
int BindAndListen(SocketHandle s, const sockaddr *address, socklen_t length, int backlog);
// A connection taken from the listener, not inherited by children.
SocketHandle AcceptSocket(SocketHandle listener);
// getpeername (peer) or getsockname into out; 0 on success.
int SocketAddress(SocketHandle s, bool peer, sockaddr_storage &out);

// Waits up to timeoutMs (negative: no limit) for POLLIN/POLLOUT on one
// socket; poll's result, with POLLERR, POLLHUP or POLLNVAL in revents as poll
// reports them.
int PollSocket(SocketHandle s, short events, int timeoutMs, short &revents);

}  // namespace qz
