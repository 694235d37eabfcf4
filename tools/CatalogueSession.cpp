/*
 * Runs one command body on its own catalogue session and reports failed catalogue calls.
 * RunOnCatalogue resolves the server address and asks for credentials, returning at once with
 * either step's status if it fails. It then initialises the library, connects, hands the body the
 * session and the user name, and disconnects once the body returns. CatalogueFailed prints the
 * error code, then the pretty-printed error record, or the message when there is no record.
 */
#include "CatalogueSession.h"

#include <iostream>

#include "Password.h"
#include "Session.h"
#include "platform/StopSignal.h"
#include "XmlForm.h"

namespace qzctl {

int RunOnCatalogue(const CommandContext &context, bool untilStopped,
                   const std::function<int(CatalogueRun &)> &body) {
  std::string server;
  if (const int status = ServerAddress(context, server); status != kExitOk) return status;
  std::string user, password;
  if (const int status = AskCredentials(context, server, user, password); status != kExitOk)
    return status;
  // Registry file: logging and the TLS trust of the service.
  if (const qzsett::Status init = qzsett::Initialize(); !init)
    std::cerr << "qzsettctl: " << init.message() << "\n";

  // The session's reading thread inherits the blocked stop signals.
  qzsett::Session session;
  // A failed initialisation above is only printed, and the logon is still attempted.
  qzsett::Status logon;
  // Starts true, so a run without untilStopped never fails the check below.
  bool stoppable = true;
  {
    const qz::StopSignalsBlocked blocked;
    logon = session.Connect(server, user, password);
    if (logon && untilStopped) stoppable = qz::InstallStopHandler();
  }
  // The password is wiped right after the logon attempt and before either outcome is handled, so
  // none of the return paths below still holds it.
  WipeString(password);
  if (!logon) {
    std::cerr << "qzsettctl: no session with " << server << " as " << user << " (error "
              << logon.code() << ": " << logon.message() << ")\n";
    return kExitNoSession;
  }
  if (!stoppable) {
    std::cerr << "qzsettctl: cannot set up the stop signals\n";
    return kExitFailed;
  }
  CatalogueRun run{session, user};
  const int result = body(run);
  // Disconnect runs only after the body returns, so the body can use the session and the user name
  // for as long as it runs.
  session.Disconnect();
  return result;
}

int CatalogueFailed(const CommandContext &context, const char *operation,
                    const qzsett::Status &status) {
  std::cerr << "qzsettctl " << context.commandName << ": " << operation << " failed, error code "
            << status.code() << "\n";
  if (!status.errorXml().empty())
    std::cerr << PrettyXml(status.errorXml());
  else if (!status.message().empty())
    std::cerr << status.message() << "\n";
  return kExitFailed;
}

}  // namespace qzctl
