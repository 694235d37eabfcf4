// The C++ interface's session, for the commands that only its catalogue
// reaches. Such a command opens this session alone: one logon, no C session.
#pragma once

#include <functional>
#include <string>

#include <qzsett/Session.h>
#include <qzsett/Status.h>

#include "Commands.h"

namespace qzctl {

struct CatalogueRun {
  qzsett::Session &session;
  const std::string &user;  // the logged-on administrator's name
};

// Logs on with --server/--user and the password as OpenSession does, runs
// body, logs off; gives body's exit code, or the logon failure's.
// untilStopped routes the stop signals to qz::WaitForStop (platform/StopSignal.h).
int RunOnCatalogue(const CommandContext &context, bool untilStopped,
                   const std::function<int(CatalogueRun &)> &body);

// Prints a failed catalogue call: its error code and error record on
// stderr; gives kExitFailed.
int CatalogueFailed(const CommandContext &context, const char *operation,
                    const qzsett::Status &status);

}  // namespace qzctl
