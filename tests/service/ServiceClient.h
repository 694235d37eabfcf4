// A minimal client of the service for its tests, built from the project's
// TLS socket, message channel and property-set frames (not from the
// settings library): requests and replies, and a queue of server messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "core/PropertySet.h"
#include "net/AsyncSocket.h"
#include "net/PropertySetMessages.h"
#include "net/SSLSocket.h"

namespace qzsettd_test {

// An unsolicited frame from the service: its command, its request id and the decoded set.
struct ServerMessage {
  uint16_t command = 0;
  uint32_t requestId = 0;
  PropertySets::CPropertySetPtr set;
};

class ServiceClient {
 public:
  ServiceClient() = default;
  ~ServiceClient() { Close(); }
  ServiceClient(const ServiceClient &) = delete;
  ServiceClient &operator=(const ServiceClient &) = delete;

  bool Connect(uint16_t port, const std::string &pin) {
    qz::TlsClientOptions options;
    options.pinSha256 = pin;
    m_socket.SetClientOptions(options);
    // The pin is passed to the TLS options before connecting. The channel starts only once the
    // connection is up.
    if (!m_socket.Connect(qz::kAddressModeIPv4, u"127.0.0.1", port, 10, true, false, nullptr,
                          false))
      return false;
    // Runs on the channel's thread for frames that are not awaited replies. A payload that cannot
    // be read within 10 is reported as false.
    m_channel.SetMessageCallback(
        [this](qz::CQzAsyncSocket &channel, const qz::FrameHeader &header, void *) {
          ServerMessage message{header.command, header.requestId, {}};
          if (!qz::ReadUnsolicitedPayload(channel, header, qz::kMsgTypeRemoteSettings,
                                          header.command, message.set, 10))
            return false;
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Queued under the mutex. Waiters are woken after the lock is released.
            m_messages.push_back(std::move(message));
          }
          m_arrived.notify_all();
          return true;
        });
    return m_channel.Start(&m_socket, this);
  }

  // The reply set, or an empty handle when the exchange failed.
  PropertySets::CPropertySetPtr Request(uint16_t command,
                                        const PropertySets::CPropertySetPtr &request,
                                        uint32_t timeoutMs = 20000) {
    uint32_t id = 0;
    PropertySets::CPropertySetPtr reply;
    // SendPropertySet fills in id. ReceiveReply then waits for the reply with that id and the
    // command plus one, for example 37 then 38.
    if (!qz::SendPropertySet(m_channel, qz::kMsgTypeRemoteSettings, command, 0x3, request, id))
      return {};
    if (!qz::ReceiveReply(m_channel, id, qz::kMsgTypeRemoteSettings, uint16_t(command + 1), reply,
                          timeoutMs))
      return {};
    // A successful exchange without a set still gives a non-empty handle, so callers can look up
    // fields. Those fields are simply absent.
    return reply ? reply : PropertySets::CPropertySet::Create();
  }

  bool WaitMessage(ServerMessage &out, int timeoutMs = 20000) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers messages queued before this call and spurious wakeups. The deque is
    // only read while the lock is held.
    if (!m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return !m_messages.empty(); }))
      return false;
    out = std::move(m_messages.front());
    m_messages.pop_front();
    return true;
  }
  size_t PendingMessages() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
  }

  void Close() {
    // Stops the channel before closing the socket it reads from. The destructor does the same.
    m_channel.Stop(false);
    m_socket.Close();
  }
  qz::CQzSSLSocket &Socket() { return m_socket; }

 private:
  qz::CQzSSLSocket m_socket;
  qz::CQzAsyncSocket m_channel;
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::deque<ServerMessage> m_messages;  // guarded by m_mutex
};

}  // namespace qzsettd_test
