// qzsettd: runs the reference remote-settings service in the foreground
// until SIGINT, SIGTERM or SIGHUP (or the end of standard input, when asked),
// or adds an account.
#include <poll.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "common/ServiceLog.h"
#include "connection/SettServer.h"
#include "startup/AccountSetup.h"
#include "startup/Accounts.h"
#include "startup/CommandLine.h"
#include "startup/DataPath.h"
#include "startup/Ephemeral.h"
#include "startup/ReadyLine.h"

namespace {

// One line from standard input, without echo when it is a terminal.
bool ReadPassword(std::string &password) {
  const bool tty = isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    fprintf(stderr, "Password: ");
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, password));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    fprintf(stderr, "\n");
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return ok || !password.empty();
}

int AddAccount(const qzsettd::CommandLine &cl) {
  std::string error;
  if (!qzsettd::EnsurePrivateDir(cl.server.dataDir, error)) {
    fprintf(stderr, "qzsettd: %s\n", error.c_str());
    return 1;
  }
  std::string password;
  if (!ReadPassword(password) || password.empty()) {
    fprintf(stderr, "qzsettd: no password given on standard input\n");
    return 1;
  }
  std::string note;
  const bool ok = qzsettd::AddAdministratorAccount(
      {cl.server.dataDir, cl.server.dbFile, cl.accountName, cl.iterations}, password, error, note);
  password.assign(password.size(), '\0');
  if (!ok) {
    fprintf(stderr, "qzsettd: %s\n", error.c_str());
    return 1;
  }
  fprintf(stderr, "qzsettd: account %s saved in %s/%s; %s\n", cl.accountName.c_str(),
          cl.server.dataDir.c_str(), qzsettd::kAccountsFileName, note.c_str());
  return 0;
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Waits for a stop signal, or for the end of standard input when asked to
// watch it; says in the log which one came.
void WaitForStop(const sigset_t &stopSignals, bool watchStdin) {
  const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signals < 0) {
    qzsettd::ServiceLog(qzsettd::kSvcError, "signalfd: %s", strerror(errno));
    int number = 0;
    sigwait(&stopSignals, &number);
    return;
  }
  pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    if (poll(fds, watchStdin ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      qzsettd::ServiceLog(qzsettd::kSvcError, "poll: %s: stopping", strerror(errno));
      break;
    }
    if (fds[0].revents) {
      signalfd_siginfo info{};
      if (read(signals, &info, sizeof info) == ssize_t(sizeof info)) {
        qzsettd::ServiceLog(qzsettd::kSvcInfo, "Signal %u: stopping", info.ssi_signo);
        break;
      }
    }
    if (watchStdin && fds[1].revents) {
      // What the parent writes means nothing; only the end counts.
      char discard[512];
      const ssize_t n =
          (fds[1].revents & POLLNVAL) ? 0 : read(STDIN_FILENO, discard, sizeof discard);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        qzsettd::ServiceLog(qzsettd::kSvcInfo, "Standard input closed: stopping");
        break;
      }
    }
  }
  close(signals);
}

int Run(const qzsettd::CommandLine &cl) {
  // Stop signals are taken from a signalfd on this thread only; every
  // thread started later inherits the mask. A signal that comes during the
  // start waits and stops the service once it runs.
  const sigset_t stopSignals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  qzsettd::ServerOptions options = cl.server;
  qzsettd::EphemeralFolder ephemeral;  // declared before the server: removed after it stops
  if (cl.ephemeral) {
    if (!ephemeral.Create(cl.accountName, cl.iterations, cl.inMemory, error)) {
      qzsettd::ServiceLog(qzsettd::kSvcError, "Cannot start: %s", error.c_str());
      return 1;
    }
    options.dataDir = ephemeral.Path();
    options.dbFile = ephemeral.StoreFile();
  }
  qzsettd::SettServer server;
  if (!server.Start(options, error) ||
      (cl.ephemeral && !ephemeral.WriteRegistry(server.CertificatePin(), error))) {
    qzsettd::ServiceLog(qzsettd::kSvcError, "Cannot start: %s", error.c_str());
    return 1;
  }
  qzsettd::ReadyLine ready;
  ready.server = qzsettd::ServerAddress(options.listenHost, server.Port());
  ready.pin = server.CertificatePin();
  ready.data = options.dataDir;
  ready.pid = long(getpid());
  if (cl.ephemeral) {
    ready.user = ephemeral.User();
    ready.password = ephemeral.Password();
    ready.registry = ephemeral.RegistryFile();
  }
  fputs(qzsettd::ReadyLineText(ready).c_str(), stdout);
  fflush(stdout);
  qzsettd::ServiceLog(qzsettd::kSvcInfo, "Certificate pin TlsPinSHA256=%s", ready.pin.c_str());
  qzsettd::ServiceLog(qzsettd::kSvcInfo, "Data folder %s, database %s%s", options.dataDir.c_str(),
                      options.dbFile.empty() ? "in memory" : options.dbFile.c_str(),
                      cl.ephemeral ? " (removed at exit)" : "");

  WaitForStop(stopSignals, cl.exitWithStdin);
  server.Stop();
  ephemeral.Remove();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Before any connection opens: SQLite's memory statistics take one lock
  // of the whole process for every allocation of every connection.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  qzsettd::CommandLine cl;
  std::string error;
  if (!qzsettd::ParseCommandLine(argc, argv, cl, error)) {
    fprintf(stderr, "qzsettd: %s\nTry 'qzsettd --help'.\n", error.c_str());
    return 2;
  }
  qzsettd::SetServiceLogLevel(cl.logLevel);
  switch (cl.action) {
    case qzsettd::CommandLine::Action::kHelp:
      fputs(qzsettd::UsageText(), stdout);
      return 0;
    case qzsettd::CommandLine::Action::kAddAccount:
      return AddAccount(cl);
    case qzsettd::CommandLine::Action::kRun:
      return Run(cl);
  }
  return 1;
}
