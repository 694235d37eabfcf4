// A qzsettd process for a bench run: started in a data folder of the run's
// own on a loopback port, killed with SIGKILL, started again on the same
// port, stopped with SIGTERM. It dies with the program that started it
// (PR_SET_PDEATHSIG). Start, Kill and Stop belong to the thread that made
// the object: the child's death signal is tied to the thread that forked it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qzbench {

class ServiceProcess {
 public:
  // `interrupted`, when given, cuts the waits short once it is not 0.
  ServiceProcess(std::string binary, std::string dir, std::vector<std::string> extraArgs,
                 const volatile sig_atomic_t *interrupted = nullptr);
  ~ServiceProcess() { Stop(); }
  ServiceProcess(const ServiceProcess &) = delete;
  ServiceProcess &operator=(const ServiceProcess &) = delete;

  // Adds an account with a low PBKDF2 cost (sessions may log on often).
  bool AddAccount(const std::string &user, const std::string &password, std::string &error);
  // Starts qzsettd on 127.0.0.1:port (0: a free one) and waits until it
  // prints its port and certificate pin.
  bool Start(uint16_t port, std::string &error);
  void Kill();
  // SIGTERM, then SIGKILL when it has not ended within 10 s.
  void Stop();

  uint16_t Port() const { return m_port; }
  const std::string &Pin() const { return m_pin; }
  double StartSeconds() const { return m_startSeconds; }
  // The file its standard error goes to.
  std::string LogPath() const { return m_dir + "/qzsettd.log"; }

 private:
  bool Interrupted() const { return m_interrupted && *m_interrupted; }
  static pid_t Spawn(const std::vector<std::string> &args, int stdinFd, const std::string &outPath,
                     const std::string &errPath);

  std::string m_binary;
  std::string m_dir;
  std::vector<std::string> m_extraArgs;
  const volatile sig_atomic_t *m_interrupted;
  pid_t m_pid = -1;
  uint16_t m_port = 0;
  std::string m_pin;
  double m_startSeconds = 0;
};

// A registry file through which the library trusts the service by its pin.
bool WriteRegistryFile(const std::string &path, const std::string &pin);

std::string ReadWholeFile(const std::string &path);
// The last `lines` lines of a text.
std::string LastLines(const std::string &text, size_t lines);

}  // namespace qzbench
