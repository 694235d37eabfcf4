/*
 * Asks the socket for its peer and returns the IPv4 address in host byte order, or 0 when the call
 * fails or the peer is not IPv4.
 */
#include "connection/PeerAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qzsettd {

uint32_t PeerIPv4Address(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
      address.ss_family != AF_INET)
    return 0;
  return ntohl(reinterpret_cast<const sockaddr_in &>(address).sin_addr.s_addr);
}

}  // namespace qzsettd
