#include "soak_run/SoakFaults.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

namespace qzsoak {

bool SleepUntil(Clock::time_point t, const volatile sig_atomic_t *interrupted) {
  while (Clock::now() < t) {
    if (*interrupted) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(t - Clock::now(), std::chrono::milliseconds(50)));
  }
  return !*interrupted;
}

bool KillDuringLoad(qzbench::ServiceProcess &service, const Options &o, Clock::time_point loadStart,
                    const volatile sig_atomic_t *interrupted, std::vector<double> &restarts) {
  const uint16_t port = service.Port();
  const std::string pin = service.Pin();
  std::string error;
  for (int k = 1; k <= o.kills && !*interrupted; ++k) {
    if (!SleepUntil(loadStart + std::chrono::milliseconds(int64_t(o.seconds) * 1000 * k / (o.kills + 1)),
                    interrupted))
      break;
    const auto killed = Clock::now();
    service.Kill();
    std::printf("soak: SIGKILL to qzsettd at %.1f s\n", SecondsSince(loadStart));
    if (!service.Start(port, error) || service.Pin() != pin) {
      std::fprintf(stderr, "soak: restart failed: %s\n", error.empty() ? "another pin" : error.c_str());
      return false;
    }
    restarts.push_back(SecondsSince(killed));
  }
  return true;
}

}  // namespace qzsoak
