/*
 * Wraps a plain TCP socket: each method loads the descriptor from an atomic and passes it to
 * routines that work on a raw descriptor, so Close or the destructor can swap it to kInvalidSocket
 * while another thread still holds the old value. Connect resets the recorded failure, lets
 * ConnectTcp fill it, and clears it again on success. Receive caches the receive time-out it last
 * set, so repeated calls with the same time-out skip the system call. Connect and Close reset that
 * cache to -1 because the descriptor changes.
 */
#include "net/Socket.h"

#include <cerrno>

#include "net/SocketRoutines.h"
#include "support/Log.h"

namespace qz {

CQzSocket::~CQzSocket() {
  // The exchange lets only one side obtain the old handle, so across Close and the destructor the
  // descriptor is shut down and closed at most once.
  SocketHandle s = m_socket.exchange(kInvalidSocket);
  if (s != kInvalidSocket) {
    ShutdownSocket(s, true);
    CloseSocket(s);
  }
}

bool CQzSocket::Connect(int addressMode, const std::u16string &host, uint32_t port, int timeout,
                        bool resolveAll, bool shuffle, CancelSlot *cancelSlot,
                        bool disableAutoTuning) {
  m_connectFailure = NetFailure{};
  SocketHandle s = ConnectTcp(host, port, timeout, resolveAll, shuffle, cancelSlot,
                              disableAutoTuning, addressMode, &m_connectFailure);
  // ConnectTcp may record a failure for one address before a later address succeeds. Clearing it
  // here means a success always leaves kNone.
  if (s != kInvalidSocket) m_connectFailure = NetFailure{};
  m_socket.store(s);
  m_timeoutInForce = -1;
  return s != kInvalidSocket;
}

bool CQzSocket::WriteAll(const void *bytes, size_t length) {
  if (length == 0) return true;
  return SendAll(m_socket.load(), bytes, length);
}

bool CQzSocket::ReadAll(void *buffer, size_t length, int timeout) {
  errno = 0;
  const SocketHandle s = m_socket.load();
  if (s == kInvalidSocket) {
    LogTrace("Failed: to read from an invalid socket\n");
    return false;
  }
  // This check comes after the handle test, so a zero-length read still fails on a closed socket.
  // WriteAll, by contrast, returns true for zero bytes even without a handle.
  if (length == 0) return true;
  return ReadExact(s, buffer, length, timeout);
}

int CQzSocket::Receive(void *buffer, size_t size, int timeout) {
  const SocketHandle s = m_socket.load();
  // Example: two Receive calls with time-out 5 set the option once, and a following call with 0
  // sets it again.
  if (timeout != m_timeoutInForce) {
    // On failure the cache keeps its old value, so the next call tries to set the time-out again.
    if (SetReceiveTimeout(s, timeout) != 0) return -1;
    m_timeoutInForce = timeout;
  }
  return int(ReceiveSome(s, buffer, size));
}

int CQzSocket::Send(const void *bytes, size_t length) {
  return int(SendSome(m_socket.load(), bytes, length));
}

void CQzSocket::WaitForDisconnect() {
  LogTrace("waiting for client to disconnect\n");
  const SocketHandle s = m_socket.load();
  if (s == kInvalidSocket) {
    LogTrace("Failed: to read from an invalid socket\n");
  } else {
    uint8_t byte = 0;
    while (ReadExact(s, &byte, 1, 0)) LogTrace("Waiting data 0x%02x\n", byte);
  }
  LogTrace("Waiting data stopped\n");
  LogTrace("client ready\n");
}

uint32_t CQzSocket::GetPeerAddress() const { return SocketIPv4Address(m_socket.load(), true); }
std::u16string CQzSocket::GetPeerAddressText(int *family) const {
  return SocketAddressText(m_socket.load(), true, family);
}
uint16_t CQzSocket::GetPeerPort() const { return SocketPort(m_socket.load(), true); }
uint32_t CQzSocket::GetLocalAddress() const { return SocketIPv4Address(m_socket.load(), false); }
std::u16string CQzSocket::GetLocalAddressText(int *family) const {
  return SocketAddressText(m_socket.load(), false, family);
}
uint16_t CQzSocket::GetLocalPort() const { return SocketPort(m_socket.load(), false); }

void CQzSocket::Close() {
  SocketHandle s = m_socket.exchange(kInvalidSocket);
  if (s != kInvalidSocket) {
    ShutdownSocket(s, true);
    CloseSocket(s);
  }
  m_timeoutInForce = -1;
}

int CQzSocket::Shutdown() { return ShutdownSocket(m_socket.load(), false); }

uint16_t CQzSocket::GetLocalFamily() const {
  sockaddr_storage a;
  GetLocalSockAddr(a);
  return a.ss_family;
}

int CQzSocket::GetLocalSockAddr(sockaddr_storage &out) const {
  return SocketLocalSockAddr(m_socket.load(), out);
}

}  // namespace qz
