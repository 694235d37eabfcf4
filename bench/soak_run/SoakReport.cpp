/*
 * Prints the load's figures by summing every worker's per-operation counters and pooling their
 * latency samples: one row per operation, an "all" row, then the failure, reconnect, outage and
 * notification totals. It reads the workers' plain counters without locking, so it belongs after
 * their threads have been joined, as the soak does.
 */
#include "soak_run/SoakReport.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace qzsoak {

namespace {

float Percentile(std::vector<float> &v, double p) {
  if (v.empty()) return 0;
  const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + long(i), v.end());
  return v[i];
}

}  // namespace

void PrintFigures(const Options &o, const std::vector<std::unique_ptr<Worker>> &workers,
                  double loadSeconds, const std::vector<double> &restarts) {
  std::printf("\nload: %d sessions for %.1f s, %zu SIGKILL+restart of qzsettd during it\n",
              o.sessions, loadSeconds, restarts.size());
  for (double s : restarts)
    std::printf("  restart: qzsettd back (ready line printed) %.2f s after SIGKILL\n", s);
  std::printf("%-12s %10s %10s %9s %9s %9s\n", "operation", "attempted", "acked", "acked/s",
              "p50 ms", "p99 ms");
  uint64_t attempted = 0, acked = 0;
  std::vector<float> all;
  for (int op = 0; op < kOpCount; ++op) {
    uint64_t a = 0, k = 0;
    std::vector<float> lat;
    for (const auto &w : workers) {
      a += w->Stats(Op(op)).attempted;
      k += w->Stats(Op(op)).acked;
      lat.insert(lat.end(), w->Stats(Op(op)).latencyMs.begin(), w->Stats(Op(op)).latencyMs.end());
    }
    attempted += a;
    acked += k;
    all.insert(all.end(), lat.begin(), lat.end());
    // Rates divide acknowledged calls by the whole load time, including the time the service was
    // down.
    std::printf("%-12s %10llu %10llu %9.1f %9.2f %9.2f\n", kOpNames[op],
                static_cast<unsigned long long>(a), static_cast<unsigned long long>(k),
                double(k) / loadSeconds, double(Percentile(lat, 0.5)),
                double(Percentile(lat, 0.99)));
  }
  std::printf("%-12s %10llu %10llu %9.1f %9.2f %9.2f\n", "all",
              static_cast<unsigned long long>(attempted), static_cast<unsigned long long>(acked),
              double(acked) / loadSeconds, double(Percentile(all, 0.5)),
              double(Percentile(all, 0.99)));
  uint64_t failures = 0, reconnects = 0, notifications = 0;
  double outage = 0;
  std::map<int, uint64_t> codes;
  for (const auto &w : workers) {
    failures += w->Failures();
    reconnects += w->Reconnects();
    notifications += w->Notifications();
    // The outage is the longest of any one session, not a sum.
    outage = std::max(outage, w->LongestOutage());
    // Codes merge into an ordered map, so they print by ascending code; -1 counts failures that
    // happened without a session.
    for (const auto &[code, count] : w->ErrorCodes()) codes[code] += count;
  }
  std::printf("failed calls: %llu (error codes:", static_cast<unsigned long long>(failures));
  for (const auto &[code, count] : codes)
    std::printf(" %d x%llu", code, static_cast<unsigned long long>(count));
  std::printf(")\nreconnects: %llu, longest time a session was without a logon: %.2f s\n",
              static_cast<unsigned long long>(reconnects), outage);
  std::printf("change notifications received: %llu\n",
              static_cast<unsigned long long>(notifications));
}

}  // namespace qzsoak
