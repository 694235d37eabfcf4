// Opening and closing the logged-on session a command runs in.
#pragma once

#include <string>

#include "Commands.h"

namespace qzctl {

// The --server address (127.0.0.1 when not given). A malformed one is bad
// usage, told before any password is asked: gives kExitUsage after saying why.
int ServerAddress(const CommandContext &context, std::string &server);

// The user (--user or $QZSETT_USER) and the password asked for on the
// terminal, for a logon to server. On failure prints why and gives the exit
// code; kExitOk otherwise.
int AskCredentials(const CommandContext &context, const std::string &server, std::string &user,
                   std::string &password);

// Initialises the library and logs on with --server/--user (or $QZSETT_USER)
// and the password (Password.h). On failure prints why and gives the exit code.
int OpenSession(CommandContext &context);

// Disconnects (when connected) and shuts the library down.
void CloseSession(CommandContext &context);

}  // namespace qzctl
