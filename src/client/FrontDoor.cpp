/*
 * Starts the library, opens and closes sessions, and records failures thrown inside a call.
 * StartLibrary sets up logging first so that a TLS load failure can still be logged, then loads
 * TLS from the library's own folder, starts sockets, reads the client trust and loads image
 * conversion. OpenSession connects before logging on and stops the channel when the logon fails.
 * CloseSession logs off, then disconnects, unless it runs on the session's reading thread.
 * RunSessionCall turns a thrown exception into RecordInternalFailure.
 */
#include "client/FrontDoor.h"

#include "QzVersion.h"
#include "net/SocketRoutines.h"
#include "net/TlsContext.h"
#include "net/TlsLibrary.h"
#include "platform/Folders.h"
#include "platform/TextConv.h"
#include "support/ImageConv.h"
#include "support/Log.h"
#include "support/LogConfig.h"

namespace qz::client {

namespace {

// The library's own folder: up to, not including, the last separator.
std::string LibraryFolder() {
  const std::string path = ThisModulePath();
  const size_t cut = path.find_last_of("\\/");
  // Both separators count: "dir/lib.so" gives "dir", and a bare file name gives ".".
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

}  // namespace

bool StartLibrary(const std::u16string &appName) {
  ConfigureLogging(appName);
  LogSetEventSource("Corvane Tessaro", "Qz PHP Extension");
  LogMessage(kLogInfo, kLogModuleApi, 1, "Qz Settings Interface %s\n", kVersionText);
  const std::string folder = LibraryFolder();
  if (!LoadTlsLibraries(Utf8ToUtf16(folder))) {
    LogMessage(kLogError, kLogModuleApi, 3, "Failed to Load SSL Libraries from '%s'\n",
               folder.c_str());
    return false;
  }
  // Sockets, TLS, trust and image conversion start only after the TLS libraries have loaded; a
  // load failure skips all of them.
  StartupSockets(false);
  InitTlsLibrary();
  // The trust of the connects to come, read here once.
  LoadClientTrust(Utf16ToUtf8(appName));
  LoadImageConv();  // without the module icons are simply not converted
  return true;
}

OpenResult OpenSession(SettingsSession &session, const std::u16string &server,
                       const LogonRequest &logon) {
  if (!session.ConnectToService(server)) {
    LogMessage(kLogError, kLogModuleApi, 5, "Failed to Connect to 127.0.0.1\n");
    return OpenResult::kConnectFailed;
  }
  const std::string user = Utf16ToUtf8(logon.user);
  if (!session.Logon(logon)) {
    LogMessage(kLogError, kLogModuleApi, 6, "Failed to Logon with User %s\n", user.c_str());
    // The channel stops; the failure's cause stays.
    session.Disconnect(0, false);
    return OpenResult::kLogonFailed;
  }
  LogMessage(kLogError, kLogModuleApi, 4, "User %s Successfully connected\n", user.c_str());
  return OpenResult::kOpen;
}

bool CloseSession(SettingsSession &session) {
  // Checked before logoff so a refused close changes nothing but the error state.
  if (session.Channel().OnReadingThread()) {
    session.SetError(DisconnectOnReadingThreadError());
    return false;
  }
  session.Logoff(0);
  session.Disconnect(0, false);
  return true;
}

void RecordInternalFailure(SettingsSession &session, const char *what) {
  // A null what gives an empty cause text.
  session.SetLocalError(kErrInternal,
                        u"The library failed inside: " + Utf8ToUtf16(what ? what : "") + u".");
}

}  // namespace qz::client
