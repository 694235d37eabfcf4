// The library's bare request round trip: a request through the message
// channel over TLS on loopback to a peer that answers at once with a small
// prepared reply, so that nothing but the channel is timed. The anchor of
// the benchmarks that time a request to the service.
#pragma once

#include <cstdint>

#include "common/TempDir.h"
#include "common/TestCertificates.h"
#include "common/TestPeer.h"
#include "net/PropertySetMessages.h"
#include "net/SSLSocket.h"

namespace qzbench {

constexpr uint16_t kRigCommand = 100;

// The small set every reply carries.
inline qztest::PeerFrame SmallReply() {
  PropertySets::CPropertySetPtr set = PropertySets::CPropertySet::Create();
  PropertySets::CPropertySetPtr result = PropertySets::CPropertySet::Create();
  result->SetUInt32("ErrCode", 0);
  result->SetUInt32("ErrEx", 0);
  result->SetWString("ErrInfo", u"");
  set->SetPropertySet("Result", result);
  set->SetUInt32("ID", 1234);
  set->SetWString("Name", u"Notepad");
  qztest::PeerFrame request;
  request.command = kRigCommand;
  return qztest::MakeReply(request, set);
}

// A peer that answers every request with the prepared reply, so the server
// side costs the same as in the anchor.
struct ChannelRig {
  ChannelRig()
      : reply(SmallReply()), peer([this](qztest::PeerConnection &conn) {
          qztest::PeerFrame request;
          qztest::PeerFrame out = reply;
          while (conn.ReadFrame(request, -1)) {
            out.requestId = request.requestId;
            if (!conn.WriteFrame(out)) return;
          }
        }) {
    socket.SetClientOptions(
        qz::TlsClientOptions{true, dir.WriteFile("ca.pem", qztest::TestPki::Shared().caPem), ""});
    ok = socket.Connect(qz::kAddressModeIPv4, u"127.0.0.1", peer.Port(), 5, true, false, nullptr,
                        false) &&
         channel.Start(&socket, nullptr);
  }
  ~ChannelRig() { channel.Stop(false); }

  bool RoundTrip() {
    uint32_t id = 0;
    PropertySets::CPropertySetPtr out;
    return qz::SendPropertySet(channel, qz::kMsgTypeRemoteSettings, kRigCommand, 0x3,
                               PropertySets::CPropertySet::Create(), id) &&
           qz::ReceiveReply(channel, id, qz::kMsgTypeRemoteSettings, kRigCommand + 1, out, 30000) &&
           out;
  }

  qztest::TempDir dir;
  qztest::PeerFrame reply;
  qztest::TestPeer peer;
  qz::CQzSSLSocket socket;
  qz::CQzAsyncSocket channel;
  bool ok = false;
};

}  // namespace qzbench
