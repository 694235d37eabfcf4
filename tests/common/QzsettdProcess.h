// qzsettd as a child process, known by the JSON line it prints once it
// accepts connections. Started with --exit-with-stdin on a pipe that this
// object holds, so the service also ends when the process that started it
// dies without stopping it.
//
//   QzsettdProcess service;
//   if (!service.Start(QZSETTD_BINARY, {"--ephemeral", "--iterations", "1000"}, why)) ...
//   setenv("QZ_REGISTRY_FILE", service.Ready().registry.c_str(), 1);
//   Sett_Connect(user, password, service.Ready().server.c_str(), &error);
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace qztest {

// What the line says; user, password and registry only in the ephemeral mode.
struct QzsettdReady {
  std::string server;  // HOST:PORT
  std::string user;
  std::string password;
  std::string pin;
  std::string registry;
  std::string data;
  long pid = 0;
};

// False, with the reason, when the text is not such a line.
bool ParseReadyLine(const std::string &line, QzsettdReady &out, std::string &why);

class QzsettdProcess {
 public:
  struct Settings {
    // Where the service's standard error goes (appended); empty: a temporary
    // file of this object, which Log() reads.
    std::string logFile;
    // Added to (or replacing those of) this process's environment, such as
    // TMPDIR for the ephemeral folder.
    std::map<std::string, std::string> env;
    int readyTimeoutMs = 30000;
  };

  QzsettdProcess() = default;
  ~QzsettdProcess();
  QzsettdProcess(const QzsettdProcess &) = delete;
  QzsettdProcess &operator=(const QzsettdProcess &) = delete;

  // Runs `binary args... --exit-with-stdin` and waits for the line. On
  // failure the process is gone and `why` says what it printed or how it ended.
  bool Start(const std::string &binary, const std::vector<std::string> &args, std::string &why);
  bool Start(const std::string &binary, const std::vector<std::string> &args,
             const Settings &settings, std::string &why);

  const QzsettdReady &Ready() const { return m_ready; }
  pid_t Pid() const { return m_pid; }  // -1 once it has ended

  void Signal(int signalNumber);
  // Closes the service's standard input: it stops as on SIGTERM.
  void CloseStdin();
  // Waits up to timeoutMs for the end; true, with the wait status, when it came.
  bool Wait(int timeoutMs, int &status);
  // SIGTERM, then SIGKILL when it has not ended within timeoutMs; the wait
  // status (-1 when nothing was running).
  int Stop(int timeoutMs = 30000);
  // SIGKILL, as a crash would: the service cleans nothing up.
  void Kill();

  // What the service wrote on standard error (with no log file named).
  std::string Log() const;

 private:
  void CloseFds();

  pid_t m_pid = -1;
  int m_stdin = -1;  // write end of the service's standard input
  int m_log = -1;    // the temporary log file, when no log file was named
  QzsettdReady m_ready;
};

}  // namespace qztest
