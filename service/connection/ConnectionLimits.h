// Who gets in when the service is full: the rules alone, over a snapshot of
// the live connections, so they can be tested without sockets.
//
// Connections that have not logged on are capped per source address and in
// total; when a new one would pass a cap, the oldest connection that has not
// logged on (of that address, or at all) makes room. Logged-on sessions are
// never dropped for a newcomer, so an administrator who logs on promptly
// gets in however many idle connections an attacker opens; only when every
// slot holds a logged-on session is a newcomer refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qzsettd {

struct AdmissionLimits {
  size_t maxConnections = 256;
  size_t maxPendingPerAddress = 64;  // not yet logged on, per source address
};

struct ConnectionView {
  std::string address;
  bool loggedOn = false;
  uint64_t order = 0;  // accept order: smaller is older
};

struct Admission {
  enum class Outcome { kAccept, kAcceptEvicting, kRefuse } outcome = Outcome::kAccept;
  size_t evict = 0;         // index into the snapshot, with kAcceptEvicting
  bool perAddress = false;  // the address cap, not the total, asked for the eviction
};

Admission Admit(const std::vector<ConnectionView> &live, const std::string &address,
                const AdmissionLimits &limits);

}  // namespace qzsettd
