#include "CatalogueSession.h"

#include <signal.h>

#include <iostream>

#include "Password.h"
#include "Session.h"
#include "StopSignal.h"
#include "XmlForm.h"

namespace qzctl {

int RunOnCatalogue(const CommandContext &context, bool untilStopped,
                   const std::function<int(CatalogueRun &)> &body) {
  std::string server;
  if (const int status = ServerAddress(context, server); status != kExitOk) return status;
  std::string user, password;
  if (const int status = AskCredentials(context, server, user, password); status != kExitOk) return status;
  // Registry file: logging and the TLS trust of the service.
  if (const qzsett::Status init = qzsett::Initialize(); !init)
    std::cerr << "qzsettctl: " << init.message() << "\n";

  // The session's reading thread inherits the blocked stop signals.
  sigset_t previous;
  BlockStopSignals(previous);
  qzsett::Session session;
  const qzsett::Status logon = session.Connect(server, user, password);
  WipeString(password);
  if (!logon) {
    RestoreSignalMask(previous);
    std::cerr << "qzsettctl: no session with " << server << " as " << user << " (error " << logon.code()
              << ": " << logon.message() << ")\n";
    return kExitNoSession;
  }
  if (untilStopped && !InstallStopHandler()) {
    RestoreSignalMask(previous);
    std::cerr << "qzsettctl: cannot set up the stop signals\n";
    return kExitFailed;
  }
  RestoreSignalMask(previous);
  CatalogueRun run{session, user};
  const int result = body(run);
  session.Disconnect();
  return result;
}

int CatalogueFailed(const CommandContext &context, const char *operation, const qzsett::Status &status) {
  std::cerr << "qzsettctl " << context.commandName << ": " << operation << " failed, error code "
            << status.code() << "\n";
  if (!status.errorXml().empty())
    std::cerr << PrettyXml(status.errorXml());
  else if (!status.message().empty())
    std::cerr << status.message() << "\n";
  return kExitFailed;
}

}  // namespace qzctl
