/*
 * Wraps Windows Sockets behind a POSIX-style interface. Failing calls return -1 and set errno,
 * translated from WSAGetLastError by ErrnoOf. StartSockets runs WSAStartup once for the process,
 * and OpenStreamSocket calls it before creating any socket. Timeouts, connects and polling are
 * reshaped to match POSIX meanings: a receive timeout reads as EAGAIN, a pending connect as
 * EINPROGRESS, and select results as poll flags.
 */
#include "platform/Sockets.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace qz {
namespace {

// Windows Sockets numbers as the errno values the callers test.
int ErrnoOf(int wsa) {
  // Both "not a socket" codes become EBADF, a send after shutdown becomes EPIPE, and any code not
  // listed becomes EIO.
  switch (wsa) {
    case WSAEINTR:
      return EINTR;
    case WSAEWOULDBLOCK:
      return EWOULDBLOCK;
    case WSAEINPROGRESS:
      return EINPROGRESS;
    case WSAEALREADY:
      return EALREADY;
    case WSAENOTSOCK:
      return EBADF;
    case WSAEBADF:
      return EBADF;
    case WSAEINVAL:
      return EINVAL;
    case WSAEACCES:
      return EACCES;
    case WSAEMFILE:
      return EMFILE;
    case WSAENOBUFS:
      return ENOBUFS;
    case WSAEAFNOSUPPORT:
      return EAFNOSUPPORT;
    case WSAEADDRINUSE:
      return EADDRINUSE;
    case WSAEADDRNOTAVAIL:
      return EADDRNOTAVAIL;
    case WSAENETDOWN:
      return ENETDOWN;
    case WSAENETUNREACH:
      return ENETUNREACH;
    case WSAECONNABORTED:
      return ECONNABORTED;
    case WSAECONNRESET:
      return ECONNRESET;
    case WSAENOTCONN:
      return ENOTCONN;
    case WSAESHUTDOWN:
      return EPIPE;
    case WSAETIMEDOUT:
      return ETIMEDOUT;
    case WSAECONNREFUSED:
      return ECONNREFUSED;
    case WSAEHOSTUNREACH:
      return EHOSTUNREACH;
    case WSAEISCONN:
      return EISCONN;
    case WSAEMSGSIZE:
      return EMSGSIZE;
    default:
      return EIO;
  }
}

// Returns -1, so callers can write return Fail().
int Fail() {
  errno = ErrnoOf(WSAGetLastError());
  return -1;
}

// Non-error results such as byte counts pass through unchanged.
int Check(int rc) { return rc == SOCKET_ERROR ? Fail() : rc; }

}  // namespace

// call_once makes concurrent first callers wait for a single WSAStartup (version 2.2). A failure
// is remembered and never retried.
bool StartSockets() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return started;
}

// Returns kInvalidSocket with errno set on failure, or ENETDOWN when Winsock could not be started.
SocketHandle OpenStreamSocket(int family, bool nonBlocking) {
  if (!StartSockets()) {
    errno = ENETDOWN;
    return kInvalidSocket;
  }
  SOCKET s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    Fail();
    return kInvalidSocket;
  }
  if (nonBlocking && !SetSocketNonBlocking(s, true)) {
    // errno is saved so closing the socket cannot replace the reason the caller sees.
    const int err = errno;
    closesocket(s);
    errno = err;
    return kInvalidSocket;
  }
  return s;
}

int CloseSocket(SocketHandle s) { return Check(closesocket(s)); }

int ShutdownSocket(SocketHandle s, bool sendOnly) {
  return Check(shutdown(s, sendOnly ? SD_SEND : SD_BOTH));
}

bool SetSocketNonBlocking(SocketHandle s, bool nonBlocking) {
  u_long mode = nonBlocking ? 1 : 0;
  return Check(ioctlsocket(s, FIONBIO, &mode)) == 0;
}

long SendSome(SocketHandle s, const void *bytes, size_t length) {
  // send takes an int length, so larger requests are clamped to 0x7fffffff bytes and the returned
  // count shows how much went.
  const int n =
      send(s, static_cast<const char *>(bytes), length > 0x7fffffff ? 0x7fffffff : int(length), 0);
  return n == SOCKET_ERROR ? Fail() : n;
}

long ReceiveSome(SocketHandle s, void *buffer, size_t size) {
  const int n = recv(s, static_cast<char *>(buffer), size > 0x7fffffff ? 0x7fffffff : int(size), 0);
  // Zero from recv means the peer closed the connection.
  if (n != SOCKET_ERROR) return n;
  const int wsa = WSAGetLastError();
  // A receive time-out reads as POSIX's.
  errno = wsa == WSAETIMEDOUT ? EAGAIN : ErrnoOf(wsa);
  return -1;
}

int SetReceiveTimeout(SocketHandle s, int seconds) {
  // Windows takes this option as a DWORD of milliseconds, so 5 becomes 5000. Zero or a negative
  // value gives 0, meaning no timeout.
  DWORD ms = seconds > 0 ? DWORD(seconds) * 1000 : 0;
  return Check(
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&ms), sizeof ms));
}

int SetSocketOption(SocketHandle s, int level, int name, int value) {
  return Check(setsockopt(s, level, name, reinterpret_cast<const char *>(&value), sizeof value));
}

int SetSocketLinger(SocketHandle s, bool on, int seconds) {
  linger lg{u_short(on ? 1 : 0), u_short(seconds)};
  return Check(
      setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&lg), sizeof lg));
}

int ConnectSocket(SocketHandle s, const sockaddr *address, socklen_t length) {
  // Zero means the connection completed at once.
  if (connect(s, address, length) == 0) return 0;
  const int wsa = WSAGetLastError();
  // A non-blocking connect under way reports WSAEWOULDBLOCK here.
  errno = wsa == WSAEWOULDBLOCK ? EINPROGRESS : ErrnoOf(wsa);
  return -1;
}

int PendingSocketError(SocketHandle s) {
  int soError = 0;
  int len = sizeof soError;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&soError), &len) != 0)
    return Fail();
  // SO_ERROR holds a Winsock code, mapped through ErrnoOf. The result is 0 when no error is
  // pending, or -1 with errno set when the query itself fails.
  return soError == 0 ? 0 : ErrnoOf(soError);
}

int BindAndListen(SocketHandle s, const sockaddr *address, socklen_t length, int backlog) {
  // Without it a second listener could take over the port (Windows' SO_REUSEADDR
  // allows that); this is what POSIX binding means.
  SetSocketOption(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
  if (bind(s, address, length) != 0) return Fail();
  return Check(listen(s, backlog));
}

SocketHandle AcceptSocket(SocketHandle listener) {
  SOCKET s = accept(listener, nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    Fail();
    return kInvalidSocket;
  }
  // A socket accepted from a non-blocking listener is non-blocking too.
  SetSocketNonBlocking(s, false);
  // Accepted sockets are kept from being inherited, like the ones OpenStreamSocket creates.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return s;
}

int SocketAddress(SocketHandle s, bool peer, sockaddr_storage &out) {
  // Zeroed so bytes past the returned address length read as zero.
  out = sockaddr_storage{};
  int len = sizeof out;
  auto *sa = reinterpret_cast<sockaddr *>(&out);
  return Check(peer ? getpeername(s, sa, &len) : getsockname(s, sa, &len));
}

// select rather than WSAPoll: WSAPoll does not report a failed connect on
// every Windows version, select's exception set does.
int PollSocket(SocketHandle s, short events, int timeoutMs, short &revents) {
  revents = 0;
  fd_set readSet, writeSet, errorSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&errorSet);
  if (events & POLLIN) FD_SET(s, &readSet);
  if (events & POLLOUT) FD_SET(s, &writeSet);
  FD_SET(s, &errorSet);
  // For example, 2500 ms gives 2 s and 500000 µs. A negative timeout passes no timeval, so select
  // waits without limit, and select ignores its first argument on Windows.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  const int rc = select(0, &readSet, &writeSet, &errorSet, timeoutMs < 0 ? nullptr : &tv);
  if (rc == SOCKET_ERROR) {
    // A handle that is not a socket is reported like poll does: POLLNVAL with a count of 1.
    if (WSAGetLastError() == WSAENOTSOCK) {
      revents = POLLNVAL;
      return 1;
    }
    return Fail();
  }
  if (FD_ISSET(s, &readSet)) revents |= POLLIN;
  if (FD_ISSET(s, &writeSet)) revents |= POLLOUT;
  if (FD_ISSET(s, &errorSet)) revents |= POLLERR;
  // Only one socket is watched, so the count is 0 or 1, while revents may hold several flags.
  return rc > 0 ? 1 : 0;
}

// Fixed English texts for the network codes; every other code goes through strerror.
std::string SocketErrorText(int err) {
  switch (err) {
    case ECONNREFUSED:
      return "Connection refused";
    case ETIMEDOUT:
      return "Connection timed out";
    case ECONNRESET:
      return "Connection reset by peer";
    case ECONNABORTED:
      return "Connection aborted";
    case ENOTCONN:
      return "Transport endpoint is not connected";
    case ENETUNREACH:
      return "Network is unreachable";
    case EHOSTUNREACH:
      return "No route to host";
    case ENETDOWN:
      return "Network is down";
    case EADDRINUSE:
      return "Address already in use";
    case EADDRNOTAVAIL:
      return "Cannot assign requested address";
    case EAFNOSUPPORT:
      return "Address family not supported by protocol";
    case EWOULDBLOCK:
      return "Operation would block";
    case EINPROGRESS:
      return "Operation now in progress";
    case ENOBUFS:
      return "No buffer space available";
    default:
      return std::strerror(err);
  }
}

// Text for a getaddrinfo return code.
std::string ResolveErrorText(int rc) { return gai_strerrorA(rc); }

}  // namespace qz
