// The service's commands as functions from (session, request set) to reply
// set, with no socket in sight. The network side feeds requests in, writes
// replies out and sends the object-change notifications each call reports.
//
// Thread-safe: one internal mutex serialises every command against the
// store; password checks run outside it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "connection/LogonBackoff.h"
#include "core/PropertySet.h"
#include "rights/RightsBook.h"
#include "startup/Accounts.h"
#include "startup/DataPath.h"
#include "store/LogRetention.h"
#include "store/SettStore.h"

#include "QzVersion.h"

namespace qzsettd {

// Protocol version this service reports (command 634 and the logon data):
// the project's version.
constexpr uint32_t kServiceMaj = qz::kVersionMajor;
constexpr uint32_t kServiceMin = qz::kVersionMinor;
constexpr uint32_t kServiceBld = qz::kVersionBuild;

// "FlagsNotif" bit that subscribes to object-change notifications.
constexpr uint32_t kNotifyObjectChanges = 0x1;

// "Action" of an object-change notification.
enum ChangeAction : uint32_t { kActionCreated = 1, kActionUpdated = 2, kActionDeleted = 3 };

// What the service knows about one connection's logon. Owned by the
// connection; the processor reads and writes it only inside Handle.
struct SessionState {
  bool loggedOn = false;
  uint32_t sessId = 0;  // 0 until the first logon
  uint32_t userId = 0;
  uint32_t siteId = 0;
  uint32_t flagsNotif = 0;
  std::string user;
  uint32_t peerAddress = 0;  // the client's IPv4 address as a number; 0 when unknown
  std::string peer;  // the client's address, for the logon back-off and log lines
};

struct ObjectChange {
  uint32_t action = 0;
  uint32_t siteId = 0;
  uint32_t table = 0;
  uint32_t id = 0;
};

// A server message for one live session (e.g. a message between administrators).
struct MessageDelivery {
  uint32_t sessId = 0;
  uint16_t command = 0;
  PropertySets::CPropertySetPtr set;
};

struct CommandResult {
  PropertySets::CPropertySetPtr reply;  // always set, always holds "Result"
  bool sendReply = true;                // false for commands that await none (162, 163)
  std::vector<ObjectChange> changes;    // to announce to the other sessions
  std::vector<MessageDelivery> messages;
};

// Where export and import may read and write, and what they must not touch.
struct TransferFiles {
  std::string exportsDir;
  std::vector<OwnedFile> owned;
};

class CommandProcessor {
 public:
  CommandProcessor(SettStore &store, Accounts accounts, TransferFiles files,
                   const LogonBackoff::Settings &backoff = {});
  CommandProcessor(const CommandProcessor &) = delete;
  CommandProcessor &operator=(const CommandProcessor &) = delete;

  CommandResult Handle(SessionState &session, uint16_t command,
                       const PropertySets::CPropertySetPtr &request);
  // The connection is gone: its locks go with it.
  void EndSession(SessionState &session);
  // One bounded chunk of each log past its limits, in one short transaction;
  // true when a log may hold more to prune. For the service's pruning thread.
  bool PruneLogs(const LogRetention &retention);

 private:
  class Call;
  struct Route;
  // The row of a served command; nullptr when it is not served.
  static const Route *FindRoute(uint16_t command);
  static bool NeedsLogon(uint16_t command);
  // The command of a served route, from the logon check on.
  CommandResult Run(const Route &route, SessionState &session,
                    const PropertySets::CPropertySetPtr &request);
  CommandResult Logon(SessionState &session, const PropertySets::CPropertySetPtr &request);
  // A reply with only the failure; retryAfter (seconds) goes into the record when not 0.
  CommandResult Refuse(SessionState &session, const PropertySets::CPropertySetPtr &request,
                       uint32_t code, const std::string &message, uint32_t retryAfter);
  // Under m_mutex, in the command's transaction: whether the account may run
  // the route (the call fails when not), and table 33's change counter
  // before the command.
  bool Admit(Call &call, const Route &route, uint32_t &adminCounter);
  // After a command that changed administrator objects: fails it (so it is
  // rolled back) when no account is left an enabled full administrator.
  void KeepAFullAdministrator(Call &call, uint32_t adminCounterBefore);

  SettStore &m_store;
  Accounts m_accounts;
  TransferFiles m_files;
  LogonBackoff m_backoff;  // its own lock: consulted before the store's
  RightsBook m_rights;     // its own lock
  std::mutex m_mutex;         // every store access and the counter below
  uint32_t m_lastSessId = 0;  // guarded by m_mutex
};

}  // namespace qzsettd
