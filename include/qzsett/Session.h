// A logged-on connection to the farm's remote-settings service.
//
// Ownership: the caller owns the Session; it owns its connection, its
// reading thread and everything it caches. Destroying it logs off (waiting
// at most 2 s for the service) and closes the connection; no call may run on
// it meanwhile, and it must not be destroyed inside its own notification
// handler. The command groups (qzsett/Catalogue.h) hold a reference to the
// Session and must not outlive it.
//
// Threads: one thread at a time drives a session (calls its operations and
// those of its command groups); different sessions may be driven from
// different threads at once. Each connected session has one reading thread
// of its own, which runs the notification handler.
//
// Error state: each call's Status describes that call only. A success
// carries no code and no record; a failure carries its own non-zero code
// and a record naming its cause, never an earlier call's. (The C interface
// keeps a session-wide error state instead: see qzsett.h.)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "qzsett/Export.h"
#include "qzsett/PropertySet.h"
#include "qzsett/Status.h"

namespace qzsett {

namespace detail {
struct SessionAccess;
}

// Once per process, before the first session: the same start-up as the C
// interface's Sett_Init. Logging and TLS trust are read from
// HKEY_LOCAL_MACHINE\SOFTWARE\Qz\PowerShell in the registry file
// ($QZ_REGISTRY_FILE); a later call reads them again. Sessions also work
// without it (no logging set up, trust read at the first connect).
QZSETT_CPP_API Status Initialize();

// The version of this library, "MAJOR.MINOR.PATCH".
QZSETT_CPP_API const char *LibraryVersion();

// What a logon says besides the user and the password. The defaults are
// what the C interface's Sett_Connect sends.
struct LogonOptions {
  uint32_t siteId = 1;         // "SiteID"
  uint32_t backupId = 1;       // "BackupID"
  uint32_t settingsId = 0;     // "SettingsID"
  uint32_t notifications = 1;  // "FlagsNotif": notification classes; 1 is object changes
  uint32_t connType = 2;       // "ConnType"

  LogonOptions &Site(uint32_t value) {
    siteId = value;
    return *this;
  }
  LogonOptions &Backup(uint32_t value) {
    backupId = value;
    return *this;
  }
  LogonOptions &Notifications(uint32_t value) {
    notifications = value;
    return *this;
  }
};

class QZSETT_CPP_API Session {
 public:
  // A message the service sent on its own: its command number (object
  // changes are 23) and its values, with "AsyncID" added. The set is the
  // handler's own copy: it may keep it or pass it to another thread.
  //
  // The handler runs on the session's reading thread, one message at a
  // time. While it runs the session reads nothing else, so it must not wait
  // for a reply on its own session (that wait fails with kErrReadingThread)
  // nor disconnect it (refused likewise); hand the work to another thread
  // instead. It must not throw.
  using NotificationHandler = std::function<void(uint16_t command, PropertySet message)>;

  Session();
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Connects to server ("host" or "host:port", port 20001 by default) over
  // TLS and logs on, as the C interface's Sett_Connect does. A Session
  // connects once: after a failure, or after Disconnect, make a new one.
  Status Connect(const std::string &server, const std::string &user, const std::string &password,
                 const LogonOptions &options = LogonOptions());
  // Logs off and closes; later commands fail with kErrNotLoggedOn. Refused
  // with kErrReadingThread inside the session's own notification handler
  // (the session stays as it was).
  Status Disconnect();

  bool IsLoggedOn() const;
  uint32_t UserId() const;     // the logged-on administrator; 0 when none
  uint32_t SessionId() const;  // the service's id of this session; 0 when none
  // What the service said about the logged-on administrator (its "Data").
  PropertySet LogonData() const;

  // Replaces the handler (none: messages are read and dropped). May be
  // called at any time, also from the handler itself.
  void SetNotificationHandler(NotificationHandler handler);

 private:
  friend struct detail::SessionAccess;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qzsett
