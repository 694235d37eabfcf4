/*
 * Decides admission from a snapshot of the live connections. The per-address cap is checked first
 * and the total second, and either one makes room by naming the oldest connection that has not
 * logged on.
 */
#include "connection/ConnectionLimits.h"

namespace qzsettd {
namespace {

// Index of the oldest connection not logged on (of `address`, when given);
// live.size() when there is none.
size_t OldestPending(const std::vector<ConnectionView> &live, const std::string *address) {
  size_t best = live.size();
  for (size_t i = 0; i < live.size(); ++i) {
    const ConnectionView &c = live[i];
    if (c.loggedOn || (address && c.address != *address)) continue;
    // The strict comparison keeps the first of equal orders.
    if (best == live.size() || c.order < live[best].order) best = i;
  }
  return best;
}

}  // namespace

Admission Admit(const std::vector<ConnectionView> &live, const std::string &address,
                const AdmissionLimits &limits) {
  Admission result;
  size_t pendingHere = 0;
  for (const ConnectionView &c : live)
    if (!c.loggedOn && c.address == address) ++pendingHere;
  // This is checked even when the total has room: with a cap of 64 and 64 pending from this
  // address, the oldest of those is evicted.
  if (pendingHere >= limits.maxPendingPerAddress) {
    result.outcome = Admission::Outcome::kAcceptEvicting;
    result.evict = OldestPending(live, &address);
    result.perAddress = true;
    return result;
  }
  if (live.size() < limits.maxConnections) return result;
  const size_t oldest = OldestPending(live, nullptr);
  // Every live connection is logged on, so none may be evicted.
  if (oldest == live.size()) {
    result.outcome = Admission::Outcome::kRefuse;
    return result;
  }
  result.outcome = Admission::Outcome::kAcceptEvicting;
  result.evict = oldest;
  return result;
}

}  // namespace qzsettd
