/*
 * Runs the soak's qzsettd and injects its faults. SoakService starts it first as a throwaway
 * instance with the account, then restarts it on the saved server address and data folder.
 * KillDuringLoad spaces o.kills SIGKILLs evenly over the load and restarts after each one,
 * recording how long each restart took. SleepUntil polls the interrupt flag every 50 ms at most.
 */
#include "soak_run/SoakFaults.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace qzsoak {

std::string ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string LastLines(const std::string &text, size_t lines) {
  size_t pos = text.size();
  // It walks back one newline per line. For example, "a\nb\nc" with 2 lines gives "b\nc". With too
  // few newlines, the whole text is returned.
  while (lines-- > 0 && pos > 0) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) return text;
  }
  return text.substr(pos + 1);
}

bool SoakService::Start(std::string &error) {
  std::vector<std::string> args;
  // An empty data folder in m_ready means the first start.
  if (m_ready.data.empty()) {
    args = {"--ephemeral", "--user", kUser, "--iterations", "1000"};
  } else {
    args = {"--listen", m_ready.server, "--data", m_ready.data};
  }
  args.push_back("--quiet");
  args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
  qztest::QzsettdProcess::Settings settings;
  settings.logFile = m_dir + "/qzsettd.log";
  settings.env["TMPDIR"] = m_dir;
  const auto started = Clock::now();
  if (!m_process.Start(m_binary, args, settings, error)) {
    // The tail of the log says why the process did not come up.
    error += "\n" + LastLines(ReadWholeFile(settings.logFile), 10);
    return false;
  }
  m_startSeconds = SecondsSince(started);
  if (m_ready.data.empty()) {
    // Only the first start's ready info is kept. A restart must present the same certificate pin.
    m_ready = m_process.Ready();
  } else if (m_process.Ready().pin != m_ready.pin) {
    error = "another certificate pin after the restart";
    return false;
  }
  return true;
}

bool SleepUntil(Clock::time_point t, const volatile sig_atomic_t *interrupted) {
  while (Clock::now() < t) {
    if (*interrupted) return false;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(t - Clock::now(), std::chrono::milliseconds(50)));
  }
  // The flag is checked again once the deadline has passed.
  return !*interrupted;
}

bool KillDuringLoad(SoakService &service, const Options &o, Clock::time_point loadStart,
                    const volatile sig_atomic_t *interrupted, std::vector<double> &restarts) {
  std::string error;
  for (int k = 1; k <= o.kills && !*interrupted; ++k) {
    // Kill k happens at seconds·k/(kills+1) into the load. For example, 60 s and 3 kills give 15,
    // 30 and 45 s. It is computed in 64 bits.
    if (!SleepUntil(
            loadStart + std::chrono::milliseconds(int64_t(o.seconds) * 1000 * k / (o.kills + 1)),
            interrupted))
      break;
    const auto killed = Clock::now();
    service.Kill();
    std::printf("soak: SIGKILL to qzsettd at %.1f s\n", SecondsSince(loadStart));
    if (!service.Start(error)) {
      std::fprintf(stderr, "soak: restart failed: %s\n", error.c_str());
      return false;
    }
    restarts.push_back(SecondsSince(killed));
  }
  return true;
}

}  // namespace qzsoak
