// The service's commands as functions from (session, request set) to reply
// set, with no socket in sight. The network side feeds requests in, writes
// replies out and sends the object-change notifications each call reports.
//
// Thread-safe, and built so that sessions do not wait for each other:
// commands that only read run on reading connections of their own beside
// the writer; writes go to the store's writer (StoreWriter.h), which commits
// the writes of every waiting session at once; a logon only reads its
// account's rights (the password check, the costly part, takes no lock;
// the live sessions are kept in memory). An import
// prepares its content in bounded steps between other writes and replaces
// the store in one short transaction at the end.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/LiveSessions.h"
#include "connection/LogonBackoff.h"
#include "core/PropertySet.h"
#include "rights/RightsBook.h"
#include "startup/Accounts.h"
#include "startup/DataPath.h"
#include "store/LogRetention.h"
#include "store/SettStore.h"
#include "store/StoreCheckpointer.h"
#include "store/StoreReaders.h"
#include "store/StoreWriter.h"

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
  std::string peer;          // the client's address, for the logon back-off and log lines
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

enum class ImportStage {
  kPrepared,   // one step of the content prepared (the importing session's thread)
  kSwitching,  // the store's content replaced, not yet committed (the writing thread)
};

struct ProcessorSettings {
  size_t readers = 4;               // reading connections at most (a store in a file)
  size_t maxWriteGroup = 128;       // writes that share one commit at most
  size_t importStepObjects = 2000;  // objects an import prepares per step
  // Called at each stage of an import. For tests: holding it holds the
  // import right there.
  std::function<void(ImportStage)> onImportStage;
};

class CommandProcessor {
 public:
  // `store` is the writing connection, open, and outlives the processor.
  CommandProcessor(SettStore &store, Accounts accounts, TransferFiles files,
                   const LogonBackoff::Settings &backoff = {}, ProcessorSettings settings = {});
  ~CommandProcessor();
  CommandProcessor(const CommandProcessor &) = delete;
  CommandProcessor &operator=(const CommandProcessor &) = delete;

  CommandResult Handle(SessionState &session, uint16_t command,
                       const PropertySets::CPropertySetPtr &request);
  // The connection is gone: its locks go with it.
  void EndSession(SessionState &session);
  // The service stops: later commands are refused, an import or a long
  // batch under way is cut short and rolled back (and its caller told so),
  // writes already queued are committed. Returns once no command runs any
  // more, or false at `deadline`.
  bool Stop(std::chrono::steady_clock::time_point deadline);
  // One bounded chunk of each log past its limits, in one short write
  // (sharing a commit with the sessions' writes); true when a log may hold
  // more to prune. For the service's pruning thread.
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
  // Whether the command only reads the store (it may then run on a reading
  // connection), given its request: a read that asks for a lock writes.
  static bool OnlyReads(uint16_t command, const PropertySets::CPropertySetPtr &request);
  // Whether a write may take long (a large batch): it then runs alone and
  // a stop cuts it short.
  static bool LongWrite(uint16_t command, const PropertySets::CPropertySetPtr &request);
  CommandResult Logon(SessionState &session, const PropertySets::CPropertySetPtr &request);
  CommandResult Import(SessionState &session, const PropertySets::CPropertySetPtr &request);
  // A reply with only the failure; retryAfter (seconds) goes into the record when not 0.
  CommandResult Refuse(SessionState &session, const PropertySets::CPropertySetPtr &request,
                       uint32_t code, const std::string &message, uint32_t retryAfter);
  // Runs `work` in a Call on a reading connection, in one snapshot (for a
  // store in memory: on the writer), and gives its reply.
  CommandResult RunRead(SessionState &session, const PropertySets::CPropertySetPtr &request,
                        const std::function<void(Call &)> &work);
  // Runs `work` through the writer, inside the command's savepoint; the
  // call's failures roll it back. False when it did not commit.
  bool RunWrite(Call &call, const std::function<void(Call &)> &work, bool longJob = false);
  uint32_t NextSessId();
  // Runs `read` on a reading connection in one snapshot (for a store in
  // memory: on the writer); false when it could not run (`failTo` fails
  // saying why) or said false.
  bool WithReader(const std::function<bool(SettStore &)> &read, Call &failTo);
  // In the command's transaction or snapshot: whether the account may run
  // the route (the call fails when not), and table 33's change counter
  // before the command.
  bool Admit(Call &call, const Route &route, uint32_t &adminCounter);
  // After a command that changed administrator objects: fails it (so it is
  // rolled back) when no account is left an enabled full administrator.
  void KeepAFullAdministrator(Call &call, uint32_t adminCounterBefore);

  SettStore &m_store;  // the writing connection: used through m_writer only
  Accounts m_accounts;
  TransferFiles m_files;
  ProcessorSettings m_settings;
  LogonBackoff m_backoff;  // its own lock
  RightsBook m_rights;     // its own lock
  LiveSessions m_sessions;
  std::unique_ptr<StoreReaders> m_readers;  // none for a store in memory: reads go to the writer
  // Before the writer: it goes after the writer has ended.
  std::unique_ptr<StoreCheckpointer> m_checkpointer;  // none for a store in memory
  std::unique_ptr<StoreWriter> m_writer;
  std::atomic<uint32_t> m_lastSessId{0};
  std::atomic<uint32_t> m_lastImport{0};

  std::mutex m_runningMutex;
  std::condition_variable m_idle;
  size_t m_running = 0;     // commands in Handle; guarded by m_runningMutex
  bool m_stopping = false;  // guarded by m_runningMutex
};

}  // namespace qzsettd
