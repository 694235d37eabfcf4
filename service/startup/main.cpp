// qzsettd: runs the reference remote-settings service in the foreground
// until SIGINT or SIGTERM, or adds an account.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/ServiceLog.h"
#include "connection/SettServer.h"
#include "startup/AccountSetup.h"
#include "startup/Accounts.h"
#include "startup/CommandLine.h"
#include "startup/DataPath.h"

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

int Run(const qzsettd::CommandLine &cl) {
  // Signals are taken by sigwait on this thread only; every thread started
  // later inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  qzsettd::SettServer server;
  std::string error;
  if (!server.Start(cl.server, error)) {
    qzsettd::ServiceLog(qzsettd::kSvcError, "Cannot start: %s", error.c_str());
    return 1;
  }
  printf("qzsettd listening on %s port %u\nTlsPinSHA256=%s\n", cl.server.listenHost.c_str(),
         unsigned(server.Port()), server.CertificatePin().c_str());
  fflush(stdout);
  qzsettd::ServiceLog(qzsettd::kSvcInfo, "Data folder %s, database %s", cl.server.dataDir.c_str(),
                      cl.server.dbFile.empty() ? "in memory" : cl.server.dbFile.c_str());

  int signalNumber = 0;
  while (sigwait(&stopSignals, &signalNumber) != 0) {
  }
  qzsettd::ServiceLog(qzsettd::kSvcInfo, "Signal %d: stopping", signalNumber);
  server.Stop();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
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
