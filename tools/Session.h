// Opening and closing the logged-on session a command runs in.
#pragma once

#include "Commands.h"

namespace qzctl {

// Initialises the library and logs on with --server/--user (or $QZSETT_USER)
// and the password (Password.h). On failure prints why and gives the exit code.
int OpenSession(CommandContext &context);

// Disconnects (when connected) and shuts the library down.
void CloseSession(CommandContext &context);

}  // namespace qzctl
