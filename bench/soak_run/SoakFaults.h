// The faults of the soak: its qzsettd, started, killed with SIGKILL and
// started again, evenly spaced over the load.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "common/QzsettdProcess.h"
#include "soak_run/SoakOptions.h"
#include "soak_run/SoakWorkload.h"

namespace qzsoak {

// One qzsettd at a time: first a throwaway one (--ephemeral, its folder
// inside the soak's own), killed and restarted on the same data folder and
// port. Each start waits for the line it prints once it accepts connections.
class SoakService {
 public:
  SoakService(std::string binary, std::string dir, std::vector<std::string> extraArgs)
      : m_binary(std::move(binary)), m_dir(std::move(dir)), m_extraArgs(std::move(extraArgs)) {}
  SoakService(const SoakService &) = delete;
  SoakService &operator=(const SoakService &) = delete;

  // The first start makes the data folder and the soak's account (low
  // PBKDF2 cost: sessions log on again after every restart) on a free port;
  // later ones reopen that folder on the same port.
  bool Start(std::string &error);

  void Kill() { m_process.Kill(); }
  // SIGTERM, then SIGKILL when it has not ended within 10 s.
  void Stop() { m_process.Stop(10000); }

  // What the first start printed: server, user, password, pin, registry file.
  const qztest::QzsettdReady &Ready() const { return m_ready; }
  double StartSeconds() const { return m_startSeconds; }

 private:
  std::string m_binary;
  std::string m_dir;
  std::vector<std::string> m_extraArgs;
  qztest::QzsettdProcess m_process;
  qztest::QzsettdReady m_ready;
  double m_startSeconds = 0;
};

// Sleeps in small steps so that a signal cuts it short; false when interrupted.
bool SleepUntil(Clock::time_point t, const volatile sig_atomic_t *interrupted);

// The o.kills SIGKILLs and restarts (on the same folder and port, with the
// same pin), each restart's time after its kill in `restarts`; false when a
// restart failed (said on standard error).
bool KillDuringLoad(SoakService &service, const Options &o, Clock::time_point loadStart,
                    const volatile sig_atomic_t *interrupted, std::vector<double> &restarts);

std::string ReadWholeFile(const std::string &path);
// The last `lines` lines of a text.
std::string LastLines(const std::string &text, size_t lines);

}  // namespace qzsoak
