/*
 * Wraps the POSIX socket calls in the signatures of platform/Sockets.h. Most wrappers pass the
 * call's result and errno through unchanged. Creation and accept set close-on-exec atomically, and
 * sends never raise SIGPIPE.
 */
#include "platform/Sockets.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qz {

// POSIX sockets have no library to start, so this always succeeds.
bool StartSockets() { return true; }

SocketHandle OpenStreamSocket(int family, bool nonBlocking) {
  // SOCK_CLOEXEC and SOCK_NONBLOCK are set by the same call, so no other thread's fork or exec can
  // see the socket without them.
  return socket(family, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0),
                IPPROTO_TCP);
}

int CloseSocket(SocketHandle s) { return close(s); }

int ShutdownSocket(SocketHandle s, bool sendOnly) {
  return shutdown(s, sendOnly ? SHUT_WR : SHUT_RDWR);
}

bool SetSocketNonBlocking(SocketHandle s, bool nonBlocking) {
  const int flags = fcntl(s, F_GETFL);
  if (flags < 0) return false;
  // Only O_NONBLOCK is changed; the other status flags read by F_GETFL are written back as they
  // were.
  return fcntl(s, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

long SendSome(SocketHandle s, const void *bytes, size_t length) {
  // With MSG_NOSIGNAL, a peer that has closed makes the send fail with EPIPE instead of killing
  // the process.
  return long(send(s, bytes, length, MSG_NOSIGNAL));
}

long ReceiveSome(SocketHandle s, void *buffer, size_t size) {
  return long(recv(s, buffer, size, 0));
}

int SetReceiveTimeout(SocketHandle s, int seconds) {
  // A negative value is clamped to 0, which SO_RCVTIMEO treats as no limit.
  timeval tv{seconds > 0 ? seconds : 0, 0};
  return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

int SetSocketOption(SocketHandle s, int level, int name, int value) {
  return setsockopt(s, level, name, &value, sizeof value);
}

int SetSocketLinger(SocketHandle s, bool on, int seconds) {
  linger lg{on ? 1 : 0, seconds};
  return setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
}

int ConnectSocket(SocketHandle s, const sockaddr *address, socklen_t length) {
  return connect(s, address, length);
}

int PendingSocketError(SocketHandle s) {
  int soError = 0;
  socklen_t len = sizeof soError;
  // A result of 0 means the pending connect succeeded; -1 means SO_ERROR could not be read.
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return -1;
  return soError;
}

int BindAndListen(SocketHandle s, const sockaddr *address, socklen_t length, int backlog) {
  // A restarted service binds again while old connections linger in TIME_WAIT.
  SetSocketOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
  if (bind(s, address, length) != 0) return -1;
  return listen(s, backlog);
}

SocketHandle AcceptSocket(SocketHandle listener) {
  // No peer address is taken here; callers ask SocketAddress for it when needed.
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int SocketAddress(SocketHandle s, bool peer, sockaddr_storage &out) {
  // The output is zeroed first, so the bytes past the returned address length are always 0.
  out = sockaddr_storage{};
  socklen_t len = sizeof out;
  auto *sa = reinterpret_cast<sockaddr *>(&out);
  return peer ? getpeername(s, sa, &len) : getsockname(s, sa, &len);
}

int PollSocket(SocketHandle s, short events, int timeoutMs, short &revents) {
  pollfd p{s, events, 0};
  const int rc = poll(&p, 1, timeoutMs);
  // revents is copied on every outcome, so it stays 0 after a time-out or a failed poll.
  revents = p.revents;
  return rc;
}

std::string SocketErrorText(int err) { return std::strerror(err); }

std::string ResolveErrorText(int rc) {
  // EAI_SYSTEM means the real cause is in errno, which gai_strerror cannot describe.
  return rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
}

}  // namespace qz
