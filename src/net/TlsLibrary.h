// OpenSSL 3, linked: process-wide set-up and the socket BIO the TLS socket
// runs on. OpenSSL 3 locks for itself, so no locking callbacks are needed.
#pragma once

#include <openssl/ssl.h>

#include <string>

#include "net/BaseSocket.h"

namespace qz {

// The library is linked, so there is nothing to load from the folder; kept
// for the start-up sequence and its log lines.
bool LoadTlsLibraries(const std::u16string &folder);

// Once per process; later calls return at once. Always 0.
int InitTlsLibrary();

// A BIO on the descriptor (not owned) whose writes use MSG_NOSIGNAL, so that
// writing to a closed connection never raises SIGPIPE in the host process.
BIO *NewSocketBio(SocketHandle s);

// Text of OpenSSL's most recent error in this thread, or of errno when the
// queue is empty.
std::string TlsErrorText();

}  // namespace qz
