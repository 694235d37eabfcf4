// The one front door of both interfaces, the C exports and the C++ Session:
// library start-up, opening a session (connect, then log on), closing it,
// and the frame every call on a session runs in.
//
// The error-state rule (stated for callers in qzsett.h and qzsett/Session.h):
// a reply's status sets the session's error code and replaces its record only
// when it carries one, so a success that brings no record leaves the record
// of an earlier failure in place; calls answered inside the library leave the
// state as it was unless they fail. A failure always ends with a non-zero
// code and a record naming a cause. The C++ interface starts each call from
// no error state, so its Status describes that call only.
#pragma once

#include <exception>
#include <string>

#include "client/SettingsSession.h"

namespace qz::client {

// Logging and TLS trust from the registry (read here, once: net/TlsContext.h),
// the TLS library, sockets and the image-conversion module. False
// when the TLS library cannot be loaded (logging is set up all the same).
// Both Sett_Init and qzsett::Initialize are this; a later call does it again.
bool StartLibrary(const std::u16string &appName);

enum class OpenResult { kOpen, kConnectFailed, kLogonFailed };

// Connects to server and logs on. On failure the channel is stopped and the
// session's error state names the cause.
OpenResult OpenSession(SettingsSession &session, const std::u16string &server,
                       const LogonRequest &logon);

// Logs off and disconnects. Refused on the session's own reading thread
// (inside its notification handler), which it would pull the channel away
// from: false with kErrReadingThread, and the session stays as it was.
bool CloseSession(SettingsSession &session);

// A failure recorded when the call failed inside the library.
void RecordInternalFailure(SettingsSession &session, const char *what);

// Runs body (which gives whether the call succeeded) under the error-state
// rule above. An exception from body is the call's failure (kErrInternal).
template <class Body>
bool RunSessionCall(SettingsSession &session, Body &&body) {
  bool ok = false;
  try {
    ok = body();
  } catch (const std::exception &e) {
    RecordInternalFailure(session, e.what());
    return false;
  }
  if (!ok) session.NameFailure();
  return ok;
}

}  // namespace qz::client
