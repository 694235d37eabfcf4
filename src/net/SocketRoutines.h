// Routines both socket classes share: resolving, connecting with a time-out
// over a candidate list, exact reads, complete writes, address texts.
// Errors are reported as errno; log lines show the Windows Sockets numbers
// (10060 time-out, 10061 refused) that operators know.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/BaseSocket.h"
#include "net/NetFailure.h"
#include "platform/Sockets.h"

namespace qz {

constexpr int kWsaTimedOut = 10060;
constexpr int kWsaConnRefused = 10061;

// Starts the system's socket library (once per process).
bool StartupSockets(bool version11);

// Windows Sockets number for an errno value, for log lines.
int WsaErrorNumber(int err) noexcept;

struct SocketCandidate {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family() const { return address.ss_family; }
};

// Builds the candidate list for one family; false (after a log line) when
// the host cannot be resolved, and *why says so.
bool ResolveCandidates(int family, const std::string &host, uint32_t port, bool resolveAll,
                       bool shuffle, std::vector<SocketCandidate> &out, NetFailure *why = nullptr);

// Tries each candidate in order until one connects; the host text is only
// for log lines. Failed attempts leave no descriptor open; *why receives the
// failure of the last attempt.
SocketHandle ConnectCandidates(const std::vector<SocketCandidate> &candidates,
                               const std::string &host, uint32_t port, int timeout,
                               CancelSlot *cancelSlot, bool disableAutoTuning,
                               NetFailure *why = nullptr);

// *why receives the last failure: of resolving, or of the last attempt.
SocketHandle ConnectTcp(const std::u16string &host, uint32_t port, int timeout, bool resolveAll,
                        bool shuffle, CancelSlot *cancelSlot, bool disableAutoTuning,
                        int addressMode, NetFailure *why = nullptr);

// Deadline of a wait of timeoutSeconds from now (0 or less: no limit).
std::chrono::steady_clock::time_point DeadlineAfter(int timeoutSeconds);
// poll on one descriptor until the deadline (none if timeoutSeconds <= 0),
// restarted after signals and never ending before the deadline; returns
// poll's result: > 0 ready, 0 timed out, < 0 failed (errno).
int PollUntil(SocketHandle s, short events, int timeoutSeconds,
              std::chrono::steady_clock::time_point deadline, short *revents);

// 0 on success; -1 with errno set (ETIMEDOUT when nothing happened in time).
int ConnectWithTimeout(SocketHandle s, const sockaddr *address, socklen_t length, int timeout);

// Time-out per wait, in seconds; a time-out fails with errno ETIME and no log line.
bool ReadExact(SocketHandle s, void *buffer, size_t length, int timeout);
// Never raises SIGPIPE.
bool SendAll(SocketHandle s, const void *bytes, size_t length);
bool DisableAutoTuning(SocketHandle s);

// Abandons a connect that stores its handle in the slot: takes the handle
// out and shuts it down; the connecting thread closes it.
void CancelConnect(CancelSlot &slot);

bool IsCanonicalIPv4(const std::u16string &text);
std::u16string AddressToText(const sockaddr *address);
// family AF_INET or AF_INET6 (23, the Windows number, is taken as AF_INET6);
// out receives 4 or 16 bytes. 1 on success, -1 otherwise.
int TextToAddress(int family, const std::u16string &text, uint8_t *out);

// Address queries on a connected descriptor, shared by both socket classes.
uint32_t SocketIPv4Address(SocketHandle s, bool peer);
std::u16string SocketAddressText(SocketHandle s, bool peer, int *family);
uint16_t SocketPort(SocketHandle s, bool peer);
int SocketLocalSockAddr(SocketHandle s, sockaddr_storage &out);

}  // namespace qz
