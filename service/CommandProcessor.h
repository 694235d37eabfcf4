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

#include "core/PropertySet.h"
#include "Accounts.h"
#include "SettStore.h"

namespace qzsettd {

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
};

struct ObjectChange {
  uint32_t action = 0;
  uint32_t siteId = 0;
  uint32_t table = 0;
  uint32_t id = 0;
};

struct CommandResult {
  PropertySets::CPropertySetPtr reply;  // always set, always holds "Result"
  std::vector<ObjectChange> changes;    // to announce to the other sessions
};

class CommandProcessor {
 public:
  // dataDir: where export and import may read and write.
  CommandProcessor(SettStore &store, Accounts accounts, std::string dataDir);
  CommandProcessor(const CommandProcessor &) = delete;
  CommandProcessor &operator=(const CommandProcessor &) = delete;

  CommandResult Handle(SessionState &session, uint16_t command,
                       const PropertySets::CPropertySetPtr &request);
  // The connection is gone: its locks go with it.
  void EndSession(SessionState &session);

 private:
  class Call;
  CommandResult Logon(SessionState &session, const PropertySets::CPropertySetPtr &request);

  SettStore &m_store;
  Accounts m_accounts;
  std::string m_dataDir;
  std::mutex m_mutex;         // every store access and the counter below
  uint32_t m_lastSessId = 0;  // guarded by m_mutex
};

}  // namespace qzsettd
