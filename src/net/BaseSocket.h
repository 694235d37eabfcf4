// The byte-stream interface shared by the plain TCP socket and the TLS
// socket; the message channel reads and writes through it only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SocketHandle.h"

namespace qz {

// Address-family choice for Connect.
enum AddressMode : int {
  kAddressModeIPv4 = 0,
  kAddressModeIPv6 = 1,
  kAddressModeEither = 2,  // IPv4 for a canonical dotted text, else IPv6 then IPv4
};

// Another thread may close the handle stored here and set it to
// kInvalidSocket to abandon a connect in progress.
using CancelSlot = std::atomic<SocketHandle>;

class CQzBaseSocket {
 public:
  CQzBaseSocket() = default;
  CQzBaseSocket(const CQzBaseSocket &) = delete;
  CQzBaseSocket &operator=(const CQzBaseSocket &) = delete;
  virtual ~CQzBaseSocket() = default;

  // Time-outs are in seconds; 0 or less waits without limit.
  virtual bool Connect(int addressMode, const std::u16string &host, uint32_t port, int timeout,
                       bool resolveAll, bool shuffle, CancelSlot *cancelSlot,
                       bool disableAutoTuning) = 0;
  virtual bool WriteAll(const void *bytes, size_t length) = 0;
  // A time-out shows as false with errno ETIME.
  virtual bool ReadAll(void *buffer, size_t length, int timeout) = 0;
  virtual SocketHandle GetHandle() const = 0;
  virtual int Receive(void *buffer, size_t size, int timeout) = 0;
  virtual int Send(const void *bytes, size_t length) = 0;
  virtual void WaitForDisconnect() = 0;
  // IPv4 address in network byte order, 0 when there is none.
  virtual uint32_t GetPeerAddress() const = 0;
  virtual std::u16string GetPeerAddressText(int *family = nullptr) const = 0;
  virtual uint16_t GetPeerPort() const = 0;
  virtual uint32_t GetLocalAddress() const = 0;
  virtual std::u16string GetLocalAddressText(int *family = nullptr) const = 0;
  virtual uint16_t GetLocalPort() const = 0;
  virtual void Close() = 0;
  // Both directions; keeps the handle. Safe while another thread is blocked
  // reading or writing: that call fails at once.
  virtual int Shutdown() = 0;
  virtual bool HasPendingData() { return false; }
  virtual bool IsSecure() const = 0;
  virtual uint16_t GetLocalFamily() const = 0;
  virtual int GetLocalSockAddr(sockaddr_storage &out) const = 0;
};

}  // namespace qz
