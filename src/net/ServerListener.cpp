#include "net/ServerListener.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qz {

bool CQzServerListener::Listen(const std::string &host, uint16_t port, std::string &error,
                               int backlog) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo *list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    error = "cannot resolve " + host + ": " + gai_strerror(rc);
    return false;
  }
  error = "no address for " + host;
  for (addrinfo *a = list; a; a = a->ai_next) {
    const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) {
      error = std::string("socket: ") + strerror(errno);
      continue;
    }
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(s, a->ai_addr, a->ai_addrlen) != 0 || listen(s, backlog) != 0) {
      error = "cannot listen on " + host + ":" + service + ": " + strerror(errno);
      close(s);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(s, reinterpret_cast<sockaddr *>(&bound), &length);
    m_port = bound.ss_family == AF_INET6
                 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                 : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    m_socket = s;
    error.clear();
    break;
  }
  freeaddrinfo(list);
  return m_socket != kInvalidSocket;
}

SocketHandle CQzServerListener::AcceptPending() {
  if (m_socket == kInvalidSocket) return kInvalidSocket;
  for (;;) {
    const int s = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (s >= 0) {
      const int on = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return s;
    }
    // A connection reset before it was taken is simply gone.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return kInvalidSocket;
  }
}

void CQzServerListener::Close() {
  if (m_socket != kInvalidSocket) close(m_socket);
  m_socket = kInvalidSocket;
  m_port = 0;
}

}  // namespace qz
