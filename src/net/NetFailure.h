// Why a connect or an exchange failed: a kind for the caller to branch on
// and a text naming the detail. The client turns both into its error codes
// and error records; the transport only says what happened.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

enum class NetFailureKind : uint8_t {
  kNone,
  // Connecting.
  kNameNotResolved,  // the resolver has no address for the host
  kRefused,          // nothing listens on the port
  kTimedOut,         // no connection or no TLS handshake within the time-out
  kConnectFailed,    // another system error while connecting
  kTlsTrustFile,     // "TlsCAFile" cannot be read
  kTlsNoTrust,     // neither "TlsCAFile" nor "TlsPinSHA256", and the system store does not trust it
  kTlsNotTrusted,  // the chain does not lead to a certificate of "TlsCAFile"
  kTlsPinMismatch,   // the certificate is not the one "TlsPinSHA256" names
  kTlsNameMismatch,  // the certificate is trusted but made out for another name
  kTlsHandshake,     // any other handshake failure (protocol, peer closed)
  // Exchanging.
  kConnectionLost,   // nothing more will be read on this connection
  kReplyTimedOut,    // the reply did not come within the time-out
  kRequestTooLarge,  // the request is over a size limit; nothing was sent
  kReplyTooLarge,    // the reply is over a size limit
  kReplyUnreadable,  // the reply's payload is corrupt or not property-set XML
  kOnReadingThread,  // a wait for a reply on the thread that reads the replies
  kSendFailed,       // the request could not be built
};

struct NetFailure {
  NetFailureKind kind = NetFailureKind::kNone;
  std::string detail;  // what happened, in words, without the host
  uint64_t size = 0;   // for the size kinds: the size found, in bytes
  uint64_t limit = 0;  // for the size kinds: the limit, in bytes

  explicit operator bool() const { return kind != NetFailureKind::kNone; }
};

// Sets *out when out is given; a null out is how callers say they do not ask.
inline void SetNetFailure(NetFailure *out, NetFailureKind kind, std::string detail,
                          uint64_t size = 0, uint64_t limit = 0) {
  if (!out) return;
  out->kind = kind;
  out->detail = std::move(detail);
  out->size = size;
  out->limit = limit;
}

// "64 MiB", "256 MiB", "1536 KiB" or "700 bytes": a limit as people read it.
std::string ByteSizeText(uint64_t bytes);

}  // namespace qz
