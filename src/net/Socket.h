// Plain TCP socket on POSIX sockets.
#pragma once

#include <atomic>

#include "net/BaseSocket.h"
#include "net/NetFailure.h"

namespace qz {

class CQzSocket : public CQzBaseSocket {
 public:
  CQzSocket() = default;
  // Takes over a connected descriptor, e.g. one returned by accept().
  explicit CQzSocket(SocketHandle connected) : m_socket(connected) {}
  ~CQzSocket() override;

  bool Connect(int addressMode, const std::u16string &host, uint32_t port, int timeout,
               bool resolveAll, bool shuffle, CancelSlot *cancelSlot,
               bool disableAutoTuning) override;
  bool WriteAll(const void *bytes, size_t length) override;
  bool ReadAll(void *buffer, size_t length, int timeout) override;
  SocketHandle GetHandle() const override { return m_socket.load(); }
  int Receive(void *buffer, size_t size, int timeout) override;
  int Send(const void *bytes, size_t length) override;
  void WaitForDisconnect() override;
  uint32_t GetPeerAddress() const override;
  std::u16string GetPeerAddressText(int *family = nullptr) const override;
  uint16_t GetPeerPort() const override;
  uint32_t GetLocalAddress() const override;
  std::u16string GetLocalAddressText(int *family = nullptr) const override;
  uint16_t GetLocalPort() const override;
  void Close() override;
  int Shutdown() override;
  bool IsSecure() const override { return false; }
  uint16_t GetLocalFamily() const override;
  int GetLocalSockAddr(sockaddr_storage &out) const override;

  // Receive time-out set on the current handle, -1 for none.
  int ReceiveTimeoutInForce() const { return m_timeoutInForce; }
  // Why the last Connect failed; kNone after a success.
  const NetFailure &ConnectFailure() const { return m_connectFailure; }

 private:
  // Atomic so that Shutdown from another thread can wake a blocked reader.
  std::atomic<SocketHandle> m_socket{kInvalidSocket};
  int m_timeoutInForce = -1;    // used by the reading side only
  NetFailure m_connectFailure;  // written by Connect only
};

}  // namespace qz
