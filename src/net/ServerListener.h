// A listening TCP socket for the server side of the protocol. Accepting is
// non-blocking: the owner polls Handle() together with its own wake-up
// descriptor, so a stop never waits for a client.
#pragma once

#include <cstdint>
#include <string>

#include "net/BaseSocket.h"

namespace qz {

class CQzServerListener {
 public:
  CQzServerListener() = default;
  ~CQzServerListener() { Close(); }
  CQzServerListener(const CQzServerListener &) = delete;
  CQzServerListener &operator=(const CQzServerListener &) = delete;

  // host: an IPv4 or IPv6 literal or a name; port 0 takes any free port.
  // False, with the reason in `error`, when nothing could be bound.
  bool Listen(const std::string &host, uint16_t port, std::string &error, int backlog = 128);
  SocketHandle Handle() const { return m_socket; }
  uint16_t Port() const { return m_port; }

  // One waiting connection: a blocking, close-on-exec descriptor with
  // TCP_NODELAY set, owned by the caller; kInvalidSocket when none waits.
  SocketHandle AcceptPending();
  void Close();

 private:
  SocketHandle m_socket = kInvalidSocket;
  uint16_t m_port = 0;
};

}  // namespace qz
