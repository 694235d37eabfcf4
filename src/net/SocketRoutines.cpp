/*
 * Provides descriptor-level helpers beneath the socket classes: resolving a host into candidate
 * addresses, connecting with a time-out and cancellation, exact reads and writes, and address
 * formatting. ConnectTcp picks the address families from the address mode, ResolveCandidates turns
 * the host into a list for one family, and ConnectCandidates tries each entry through
 * ConnectWithTimeout until one connects. Cancellation works through a CancelSlot shared with
 * another thread: the connecting side stores its descriptor there, CancelConnect takes it out and
 * shuts it down, and the connecting side sees the empty slot and still closes the descriptor
 * itself. Time-outs are in seconds, and 0 or less means no limit.
 */
#include "net/SocketRoutines.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <random>

#include "platform/TextConv.h"
#include "support/Log.h"

namespace qz {

bool StartupSockets(bool) { return StartSockets(); }

// Translates errno values into the numbers printed in the trace messages below. Values that are
// not listed pass through unchanged.
int WsaErrorNumber(int err) noexcept {
  switch (err) {
    case ETIMEDOUT:
      return kWsaTimedOut;
    case ECONNREFUSED:
      return kWsaConnRefused;
    case EWOULDBLOCK:
      return 10035;
    case EINPROGRESS:
      return 10036;
    case ENETUNREACH:
      return 10051;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
      return 10054;
    case ENOTCONN:
      return 10057;
    case EHOSTUNREACH:
      return 10065;
    default:
      return err;
  }
}

// Negative time-outs are clamped to 0, giving a deadline of now. Callers with no limit never read
// that deadline.
std::chrono::steady_clock::time_point DeadlineAfter(int timeoutSeconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::seconds(timeoutSeconds > 0 ? timeoutSeconds : 0);
}

int PollUntil(SocketHandle s, short events, int timeoutSeconds,
              std::chrono::steady_clock::time_point deadline, short *revents) {
  for (;;) {
    // A value of -1 makes poll wait without limit, which is used when timeoutSeconds is 0 or less.
    int ms = -1;
    if (timeoutSeconds > 0) {
      // Rounded up: a poll that wakes before the deadline is not a time-out.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Example: 1.0004 s left rounds up to 1001 ms. A deadline that has already passed becomes 0,
      // a poll that returns at once.
      ms = left.count() < 0 ? 0 : int(std::min<long long>(left.count(), INT_MAX));
    }
    short got = 0;
    const int rc = PollSocket(s, events, ms, got);
    if (rc < 0 && errno == EINTR) continue;
    // A zero from poll while the deadline is still ahead is retried, so 0 reaches the caller only
    // once the whole time-out has run out. EINTR likewise restarts the wait with whatever time
    // remains.
    if (rc == 0 && timeoutSeconds > 0 && std::chrono::steady_clock::now() < deadline) continue;
    if (revents) *revents = got;
    return rc;
  }
}

// poll on one descriptor for timeoutSeconds; returns poll's result.
static int PollOne(SocketHandle s, short events, int timeoutSeconds, short &revents) {
  return PollUntil(s, events, timeoutSeconds, DeadlineAfter(timeoutSeconds), &revents);
}

bool ResolveCandidates(int family, const std::string &host, uint32_t port, bool resolveAll,
                       bool shuffle, std::vector<SocketCandidate> &out, NetFailure *why) {
  out.clear();
  SocketCandidate literal;
  // A host that parses as a literal of the requested family skips DNS and yields exactly one
  // candidate. A literal of the other family falls through to getaddrinfo.
  if (family == AF_INET) {
    auto *sin = reinterpret_cast<sockaddr_in *>(&literal.address);
    if (inet_pton(AF_INET, host.c_str(), &sin->sin_addr) == 1) {
      sin->sin_family = AF_INET;
      sin->sin_port = htons(uint16_t(port));
      literal.length = sizeof(sockaddr_in);
      out.push_back(literal);
      return true;
    }
  } else {
    // A zone in the text is not kept: only the 16 address bytes count.
    std::string bare = host.substr(0, host.find('%'));
    auto *sin6 = reinterpret_cast<sockaddr_in6 *>(&literal.address);
    if (inet_pton(AF_INET6, bare.c_str(), &sin6->sin6_addr) == 1) {
      sin6->sin6_family = AF_INET6;
      sin6->sin6_port = htons(uint16_t(port));
      literal.length = sizeof(sockaddr_in6);
      out.push_back(literal);
      return true;
    }
  }
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo *list = nullptr;
  std::string service = std::to_string(port);
  StartSockets();
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  // A successful call that returns an empty list is handled the same way as a resolve error.
  if (rc != 0 || !list) {
    LogTrace("Unable to resolve server: %s\n", host.c_str());
    SetNetFailure(why, NetFailureKind::kNameNotResolved,
                  std::string("the name is not resolved (") + ResolveErrorText(rc) + ")");
    return false;
  }
  for (addrinfo *ai = list; ai; ai = ai->ai_next) {
    // Entries are filtered by family again, and any address too big for sockaddr_storage is
    // skipped rather than copied.
    if (ai->ai_family != family || ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketCandidate c;
    std::memcpy(&c.address, ai->ai_addr, ai->ai_addrlen);
    c.length = socklen_t(ai->ai_addrlen);
    out.push_back(c);
    // Without resolveAll, only the first usable address is kept.
    if (!resolveAll) break;
  }
  freeaddrinfo(list);
  if (out.empty()) {
    LogTrace("Unable to resolve server: %s\n", host.c_str());
    SetNetFailure(
        why, NetFailureKind::kNameNotResolved,
        family == AF_INET ? "the name has no IPv4 address" : "the name has no IPv6 address");
    return false;
  }
  // Shuffling needs both resolveAll and more than one candidate. It makes 2n random swaps, for
  // example 6 swaps for 3 addresses.
  if (shuffle && resolveAll && out.size() > 1) {
    std::mt19937 rng{std::random_device{}()};
    const size_t n = out.size();
    for (size_t round = 0; round < 2 * n; ++round) std::swap(out[rng() % n], out[rng() % n]);
  }
  return true;
}

static void ReleaseCancelSlot(CancelSlot *slot, SocketHandle s) {
  // The slot is emptied only if it still holds s. If CancelConnect already took the descriptor,
  // the slot simply stays empty.
  if (slot) slot->compare_exchange_strong(s, kInvalidSocket);
}

// What a failed connect attempt's errno means to the caller.
static void SetConnectFailure(NetFailure *why, int err, const SocketCandidate &c, int timeout) {
  const std::string address =
      Utf16ToUtf8(AddressToText(reinterpret_cast<const sockaddr *>(&c.address)));
  switch (err) {
    case ECONNREFUSED:
      SetNetFailure(why, NetFailureKind::kRefused,
                    "the connection is refused by " + address + " (nothing listens on the port)");
      return;
    case ETIMEDOUT:
      SetNetFailure(
          why, NetFailureKind::kTimedOut,
          "no connection with " + address +
              (timeout > 0 ? " within " + std::to_string(timeout) + " s" : " (timed out)"));
      return;
    default:
      SetNetFailure(why, NetFailureKind::kConnectFailed,
                    "cannot connect to " + address + " (" + SocketErrorText(err) + ")");
  }
}

SocketHandle ConnectCandidates(const std::vector<SocketCandidate> &candidates,
                               const std::string &host, uint32_t port, int timeout,
                               CancelSlot *cancelSlot, bool disableAutoTuning, NetFailure *why) {
  // With no candidates the loop below does nothing, so the call returns kInvalidSocket with this
  // reason.
  if (candidates.empty())
    SetNetFailure(why, NetFailureKind::kNameNotResolved, "the name has no address");
  for (const SocketCandidate &c : candidates) {
    const bool v4 = c.family() == AF_INET;
    SocketHandle s = OpenStreamSocket(c.family(), false);
    if (s == kInvalidSocket) {
      const int err = errno;
      LogTrace(v4 ? "[%s] TCP Failed to create IPv4 socket %d - %d\n"
                  : "[%s] TCP Failed to create IPv6 socket %d - %d\n",
               host.c_str(), int(port), WsaErrorNumber(err));
      SetNetFailure(why, NetFailureKind::kConnectFailed,
                    "cannot create a socket (" + SocketErrorText(err) + ")");
      // Failing to create a socket stops the whole list rather than moving on to the next
      // candidate.
      return kInvalidSocket;
    }
    if (disableAutoTuning) DisableAutoTuning(s);
    // The descriptor is published before connecting so that CancelConnect can shut it down and
    // wake the wait in ConnectWithTimeout.
    if (cancelSlot) cancelSlot->store(s);
    if (v4) {
      const auto *b = reinterpret_cast<const uint8_t *>(
          &reinterpret_cast<const sockaddr_in *>(&c.address)->sin_addr);
      LogTrace("Connecting to %d.%d.%d.%d\n", b[0], b[1], b[2], b[3]);
    } else if (LogTraceEnabled()) {
      LogTrace("Connecting to %s\n",
               Utf16ToUtf8(AddressToText(reinterpret_cast<const sockaddr *>(&c.address))).c_str());
    }
    const bool connected = ConnectWithTimeout(s, reinterpret_cast<const sockaddr *>(&c.address),
                                              c.length, timeout) == 0;
    const int err = errno;
    // CancelConnect leaves the slot empty, so an empty slot after the attempt means a cancel, even
    // if the connect itself succeeded. Such a socket is closed rather than returned.
    const bool cancelled = cancelSlot && cancelSlot->load() == kInvalidSocket;
    if (connected && !cancelled) {
      ReleaseCancelSlot(cancelSlot, s);
      LogTrace("Connected to %s:%d\n", host.c_str(), int(port));
      SetSocketLinger(s, true, 3);
      SetSocketOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
      return s;
    }
    LogTrace("Failed: to connect to %s:%d (%d)\n", host.c_str(), int(port),
             WsaErrorNumber(connected ? ECONNABORTED : err));
    if (cancelled)
      SetNetFailure(why, NetFailureKind::kConnectFailed, "the connect was cancelled");
    else
      SetConnectFailure(why, err, c, timeout);
    // The cancelling thread only shuts the socket down; closing stays ours,
    // so a descriptor number is never closed twice.
    ReleaseCancelSlot(cancelSlot, s);
    CloseSocket(s);
    // A cancel ends the list. Any other failure moves on to the next candidate, so why ends up
    // holding the reason of the last candidate tried.
    if (cancelled) return kInvalidSocket;
  }
  return kInvalidSocket;
}

SocketHandle ConnectTcp(const std::u16string &host, uint32_t port, int timeout, bool resolveAll,
                        bool shuffle, CancelSlot *cancelSlot, bool disableAutoTuning,
                        int addressMode, NetFailure *why) {
  // Up to two families are tried in order, and AF_UNSPEC marks the end of the list.
  int families[2] = {AF_UNSPEC, AF_UNSPEC};
  switch (addressMode) {
    case kAddressModeIPv4:
      families[0] = AF_INET;
      break;
    case kAddressModeIPv6:
      families[0] = AF_INET6;
      break;
    case kAddressModeEither:
      if (IsCanonicalIPv4(host)) {
        families[0] = AF_INET;
      } else {
        families[0] = AF_INET6;
        families[1] = AF_INET;
      }
      break;
    default:
      SetNetFailure(why, NetFailureKind::kConnectFailed,
                    "address mode " + std::to_string(addressMode) + " is not known");
      return kInvalidSocket;
  }
  const std::string hostText = Utf16ToUtf8(host);
  for (int family : families) {
    if (family == AF_UNSPEC) break;
    std::vector<SocketCandidate> candidates;
    // A resolve failure moves on to the next family. why keeps that reason unless the next family
    // records a new one.
    if (!ResolveCandidates(family, hostText, port, resolveAll, shuffle, candidates, why)) continue;
    SocketHandle s =
        ConnectCandidates(candidates, hostText, port, timeout, cancelSlot, disableAutoTuning, why);
    if (s != kInvalidSocket) return s;
    if (cancelSlot && cancelSlot->load() == kInvalidSocket && families[1] != AF_UNSPEC) {
      // An abandoned attempt does not fall back to the other family.
      break;
    }
  }
  // At this point why holds the reason from the last family tried.
  return kInvalidSocket;
}

void CancelConnect(CancelSlot &slot) {
  SocketHandle s = slot.exchange(kInvalidSocket);
  // This only shuts the socket down. The connecting thread still owns the descriptor and closes
  // it, which ConnectCandidates relies on.
  if (s != kInvalidSocket) ShutdownSocket(s, false);
}

int ConnectWithTimeout(SocketHandle s, const sockaddr *address, socklen_t length, int timeout) {
  // If non-blocking mode cannot be set, the connect blocks with no time-out applied here.
  if (!SetSocketNonBlocking(s, true)) return ConnectSocket(s, address, length) == 0 ? 0 : -1;
  if (ConnectSocket(s, address, length) == 0) {
    // Once non-blocking mode has been set, every path restores blocking mode, so the caller always
    // gets back a blocking descriptor.
    SetSocketNonBlocking(s, false);
    return 0;
  }
  if (errno != EINPROGRESS) {
    const int err = errno;
    SetSocketNonBlocking(s, false);
    errno = err;
    return -1;
  }
  short revents = 0;
  const int rc = PollOne(s, POLLOUT, timeout, revents);
  // errno is saved here because SetSocketNonBlocking may overwrite it before it is used.
  const int pollErr = errno;
  SetSocketNonBlocking(s, false);
  // A result of 0 means the whole time-out ran out. It is reported as ETIMEDOUT so that
  // SetConnectFailure can give the matching reason.
  if (rc == 0) {
    errno = ETIMEDOUT;
    return -1;
  }
  if (rc < 0) {
    errno = pollErr;
    return -1;
  }
  // Writability alone does not mean success; the socket's pending error tells whether the connect
  // completed.
  const int soError = PendingSocketError(s);
  if (soError < 0) return -1;
  if (soError != 0) {
    errno = soError;
    return -1;
  }
  sockaddr_storage peer{};
  // A peer address that cannot be read is treated as a refused connect.
  if (SocketAddress(s, true, peer) != 0) {
    errno = ECONNREFUSED;
    return -1;
  }
  return 0;
}

bool ReadExact(SocketHandle s, void *buffer, size_t length, int timeout) {
  auto *p = static_cast<uint8_t *>(buffer);
  while (length > 0) {
    // The time-out applies to each wait for data, not to the whole read. For example, timeout 5
    // with data arriving in three chunks may take up to 15 s.
    if (timeout > 0) {
      short revents = 0;
      const int rc = PollOne(s, POLLIN, timeout, revents);
      if (rc < 0) {
        LogTrace("Failed: to select socket read (%d)\n", WsaErrorNumber(errno));
        return false;
      }
      if (rc == 0) {
        // ETIME marks a time-out so callers can tell it apart from receive errors.
        errno = ETIME;
        return false;
      }
    }
    const long n = ReceiveSome(s, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      LogTrace("Failed: to read from socket (%d)\n", WsaErrorNumber(errno));
      return false;
    }
    // A return of 0 means the peer closed before length bytes arrived. Bytes already read stay in
    // the buffer.
    if (n == 0) {
      LogTrace("Failed: to read from socket closed by peer\n");
      return false;
    }
    p += n;
    length -= size_t(n);
  }
  return true;
}

bool SendAll(SocketHandle s, const void *bytes, size_t length) {
  if (s == kInvalidSocket) {
    LogTrace("Failed: to write to an invalid socket\n");
    return false;
  }
  const auto *p = static_cast<const uint8_t *>(bytes);
  while (length > 0) {
    const long n = SendSome(s, p, length);
    if (n < 0 && errno == EINTR) continue;
    // A send that moves 0 bytes is treated as a reset connection.
    if (n <= 0) {
      LogTrace("Failed: to write to socket (%d)\n", WsaErrorNumber(n < 0 ? errno : ECONNRESET));
      return false;
    }
    p += n;
    length -= size_t(n);
  }
  return true;
}

// Receive-window auto-tuning is left to the kernel here.
bool DisableAutoTuning(SocketHandle) { return true; }

bool IsCanonicalIPv4(const std::u16string &text) {
  const std::string narrow = Utf16ToUtf8(text);
  in_addr addr{};
  if (inet_pton(AF_INET, narrow.c_str(), &addr) != 1) return false;
  if (addr.s_addr == INADDR_NONE || addr.s_addr == INADDR_ANY) return false;
  char printed[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &addr, printed, sizeof printed)) return false;
  // Comparing with inet_ntop's output accepts only text written exactly the way inet_ntop prints
  // it.
  return narrow == printed;
}

std::u16string AddressToText(const sockaddr *address) {
  if (address->sa_family == AF_INET) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text,
                  sizeof text))
      return Utf8ToUtf16(text);
    LogTrace("Failed to convert %s address to string. Error 0x%x.\n", "IPv4", unsigned(errno));
    return {};
  }
  char text[66] = {};
  int rc = EAI_FAMILY;
  // Any family other than IPv4 or IPv6, or a failed socket start, is logged with EAI_FAMILY.
  if (address->sa_family == AF_INET6 && StartSockets())
    rc = getnameinfo(address, sizeof(sockaddr_in6), text, sizeof text, nullptr, 0, NI_NUMERICHOST);
  if (rc == 0) return Utf8ToUtf16(text);
  LogTrace("Failed to convert %s address to string. Error 0x%x.\n", "IPv6", unsigned(rc));
  return {};
}

int TextToAddress(int family, const std::u16string &text, uint8_t *out) {
  if (family == 23) family = AF_INET6;
  if (family != AF_INET && family != AF_INET6) return -1;
  const std::string narrow = Utf16ToUtf8(text.substr(0, 65));
  uint8_t bytes[16] = {};
  // out must hold 4 bytes for AF_INET or 16 for AF_INET6. On failure the function returns -1 and
  // out is left untouched.
  if (inet_pton(family, narrow.c_str(), bytes) != 1) return -1;
  std::memcpy(out, bytes, family == AF_INET ? 4 : 16);
  return 1;
}

static bool QueryAddress(SocketHandle s, bool peer, sockaddr_storage &out) {
  // out is cleared first so a failed query leaves a zeroed address, which the callers below turn
  // into 0 or empty text.
  out = sockaddr_storage{};
  if (s == kInvalidSocket) return false;
  return SocketAddress(s, peer, out) == 0;
}

uint32_t SocketIPv4Address(SocketHandle s, bool peer) {
  sockaddr_storage a;
  // This also returns 0 for IPv6 sockets, and the IPv4 address stays in network byte order.
  if (!QueryAddress(s, peer, a) || a.ss_family != AF_INET) return 0;
  return reinterpret_cast<const sockaddr_in *>(&a)->sin_addr.s_addr;
}

std::u16string SocketAddressText(SocketHandle s, bool peer, int *family) {
  sockaddr_storage a;
  if (!QueryAddress(s, peer, a)) return {};
  if (family) *family = a.ss_family;
  return AddressToText(reinterpret_cast<const sockaddr *>(&a));
}

uint16_t SocketPort(SocketHandle s, bool peer) {
  sockaddr_storage a;
  if (!QueryAddress(s, peer, a)) return 0;
  // Ports are returned in host byte order, and any family other than IPv4 or IPv6 gives 0.
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in *>(&a)->sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6 *>(&a)->sin6_port);
  return 0;
}

int SocketLocalSockAddr(SocketHandle s, sockaddr_storage &out) {
  return SocketAddress(s, false, out);
}

}  // namespace qz
