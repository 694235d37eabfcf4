/*
 * Opens a listening TCP socket on the first resolved address of a host that can be bound, records
 * the port actually bound, and hands out accepted connections one at a time. Listen closes any
 * earlier socket first, so calling it again replaces the listener. Close also resets the port, so
 * Port() reads 0 whenever nothing listens.
 */
#include "net/ServerListener.h"

#include <cerrno>
#include <cstring>

#include "platform/Sockets.h"

namespace qz {

bool CQzServerListener::Listen(const std::string &host, uint16_t port, std::string &error,
                               int backlog) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo *list = nullptr;
  StartSockets();
  const std::string service = std::to_string(port);
  // An empty host passes null, which with AI_PASSIVE yields wildcard addresses suitable for
  // binding.
  const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    error = "cannot resolve " + host + ": " + ResolveErrorText(rc);
    return false;
  }
  // This is preset so that an empty result list still leaves a reason. Each failed address
  // overwrites it, so on failure error holds why the last candidate failed.
  error = "no address for " + host;
  for (addrinfo *a = list; a; a = a->ai_next) {
    const SocketHandle s = OpenStreamSocket(a->ai_family, true);
    if (s == kInvalidSocket) {
      error = "socket: " + SocketErrorText(errno);
      continue;
    }
    if (BindAndListen(s, a->ai_addr, socklen_t(a->ai_addrlen), backlog) != 0) {
      error = "cannot listen on " + host + ":" + service + ": " + SocketErrorText(errno);
      CloseSocket(s);
      continue;
    }
    sockaddr_storage bound{};
    SocketAddress(s, false, bound);
    // The port is read back from the bound socket because port 0 asks the system for a free port,
    // and the caller needs the one it chose, not 0.
    m_port = bound.ss_family == AF_INET6
                 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                 : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    m_socket = s;
    error.clear();
    break;
  }
  freeaddrinfo(list);
  // This is true only when some address was bound, because the loop stops at the first success.
  return m_socket != kInvalidSocket;
}

SocketHandle CQzServerListener::AcceptPending() {
  if (m_socket == kInvalidSocket) return kInvalidSocket;
  for (;;) {
    const SocketHandle s = AcceptSocket(m_socket);
    if (s != kInvalidSocket) {
      SetSocketOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
      return s;
    }
    // A connection reset before it was taken is simply gone.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // Any other failure ends the call with kInvalidSocket and leaves errno for the caller to
    // inspect.
    return kInvalidSocket;
  }
}

void CQzServerListener::Close() {
  if (m_socket != kInvalidSocket) CloseSocket(m_socket);
  m_socket = kInvalidSocket;
  m_port = 0;
}

}  // namespace qz
