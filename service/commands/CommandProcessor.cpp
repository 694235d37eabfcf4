/*
 * Runs the commands of administrator sessions. Handle finds the command's route, and Run checks
 * the logon and the stop state. Run then runs the handler in a Call, either in one snapshot of a
 * reading connection (RunRead, WithReader) or through the StoreWriter (RunWrite), which commits
 * only when the call did not fail. Logon takes its own path: back-off check, password check,
 * rights lookup and a fresh session id. A Call gathers the reply, the first error, the changes and
 * the server messages, and Finish turns them into a CommandResult, dropping changes and messages
 * on failure. m_running and m_stopping, guarded by m_runningMutex, let Stop wait until the running
 * commands have ended.
 */
#include "commands/CommandProcessor.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>

#include "QzVersion.h"
#include "commands/CommandCall.h"
#include "commands/ObjectData.h"
#include "common/Decimal.h"
#include "common/ServiceLog.h"
#include "common/SetValues.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "net/RemoteSettCommands.h"
#include "platform/TextConv.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;
using PropertySets::CPropertyValue;

namespace {

// The back-off windows count milliseconds and are logged in whole seconds, rounded down: 90500 ms
// shows as 90 s. A zero window adds no line.
void LogFailedLogon(const std::string &user, const char *from, const LogonBackoff::Penalty &p) {
  ServiceLog(kSvcWarning,
             "Logon refused for user \"%s\" from %s (failure %u from there, %u for the name)",
             user.c_str(), from, p.addressFailures, p.userFailures);
  if (p.addressWindow.count() > 0)
    ServiceLog(kSvcWarning, "Back-off: logons from %s refused for %lld s after %u failures", from,
               (long long)(p.addressWindow.count() / 1000), p.addressFailures);
  if (p.userWindow.count() > 0)
    ServiceLog(kSvcWarning,
               "Back-off: logons as \"%s\" refused for %lld s after %u failures "
               "(except from addresses it logged on from before)",
               user.c_str(), (long long)(p.userWindow.count() / 1000), p.userFailures);
}

}  // namespace

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte stays zero, so the name is terminated even when truncated; on failure
  // "localhost" is used.
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

std::u16string Wide(const std::string &utf8) { return qz::Utf8ToUtf16(utf8); }

// Seconds since the epoch, cut to 32 bits.
uint32_t NowSeconds() { return static_cast<uint32_t>(time(nullptr)); }

std::string NumberedName(const char *prefix, uint32_t number) {
  char digits[16];
  // Pads to at least four digits: 7 gives "0007", 12345 stays "12345".
  snprintf(digits, sizeof digits, "%04u", number);
  return prefix + std::string(digits);
}

std::string CacheEntryName(uint32_t id) { return NumberedName("Obj", id); }

void PutObject(CPropertySet &set, const ObjectRecord &r, bool withAudit, bool withData) {
  set.SetUInt32("SiteID", r.siteId);
  set.SetWString("Name", Wide(r.name));
  // Callers that send lists of objects can leave out the data with withData false.
  if (withData) set.SetWString("Data", Wide(r.data));
  set.SetUInt32("Flags", r.flags);
  if (withAudit) {
    set.SetWString("AdminCreate", Wide(r.adminCreate));
    set.SetWString("AdminLastMod", Wide(r.adminLastMod));
    set.SetUInt32("TimeCreate", r.timeCreate);
    set.SetUInt32("TimeLastMod", r.timeLastMod);
  }
}

void PutPubFields(CPropertySet &set, const ObjectRecord &r) {
  set.SetUInt32("ParentID", r.parentId);
  set.SetUInt32("Previous", r.previous);
  set.SetUInt32("IconID", r.iconId);
  set.SetUInt32("PubType", r.pubType);
}

void PutIdList(CPropertySet &set, const std::vector<uint32_t> &ids) {
  if (ids.empty()) return;  // an empty list is written as no list at all
  CPropertySetPtr list = CPropertySet::Create();
  for (size_t i = 0; i < ids.size(); ++i)
    list->SetUInt32(("item_" + std::to_string(i)).c_str(), ids[i]);
  set.SetPropertySet("ID", list);
}

// A null request becomes an empty set, so every lookup reads as absent instead of dereferencing
// null.
CommandProcessor::Call::Call(CommandProcessor &processor, SettStore &store, SessionState &session,
                             const CPropertySetPtr &request)
    : m_accounts(&processor.m_accounts),
      m_processor(processor),
      m_store(store),
      m_session(session),
      m_request(request ? request : CPropertySet::Create()),
      m_files(processor.m_files),
      m_sessions(processor.m_sessions),
      m_reply(CPropertySet::Create()) {}

bool CommandProcessor::Call::U32(const char *key, uint32_t &out) {
  if (ReadNumber(m_request, key, out)) return true;
  Fail(kErrInvalidRequest, std::string("Missing or invalid value \"") + key + "\".");
  return false;
}

bool CommandProcessor::Call::OptU32(const char *key, uint32_t &out) const {
  return ReadNumber(m_request, key, out);
}

bool CommandProcessor::Call::Text(const char *key, std::string &out) {
  if (ReadUtf8(m_request, key, out)) return true;
  Fail(kErrInvalidRequest, std::string("Missing or invalid text \"") + key + "\".");
  return false;
}

bool CommandProcessor::Call::OptText(const char *key, std::string &out) const {
  return ReadUtf8(m_request, key, out);
}

bool CommandProcessor::Call::NameText(const CPropertySetPtr &from, const char *key, bool required,
                                      std::string &out) {
  std::string text;
  if (!ReadUtf8(from, key, text)) {
    // An optional key that is absent leaves out unchanged; a key that is present but unreadable
    // fails even when optional.
    if (!required && !from->Find(key)) return true;
    Fail(kErrInvalidRequest, std::string("Missing or invalid text \"") + key + "\".");
    return false;
  }
  if (!IsStorableName(text)) {
    Fail(kErrInvalidRequest, std::string("The text \"") + key +
                                 "\" is not valid UTF-8 (it holds U+FFFD where bytes could not be"
                                 " read); nothing was stored.");
    return false;
  }
  // out is written only once the text passed both checks.
  out = std::move(text);
  return true;
}

bool CommandProcessor::Call::ObjectData(const CPropertySetPtr &from, bool required,
                                        std::string &out) {
  std::string data;
  if (!ReadUtf8(from, "Data", data)) {
    if (!required && !from->Find("Data")) return true;
    Fail(kErrInvalidData, "The object has no \"Data\" text.");
    return false;
  }
  // Text that parses but is not a property set under the XML root is refused, so nothing
  // unreadable is stored.
  if (!IsPropertySetXml(data)) {
    Fail(kErrInvalidData, "The object data is not a property set in XML under \"" +
                              std::string(PropertySets::kRootXml) + "\" (" +
                              std::to_string(data.size()) + " bytes); nothing was stored.");
    return false;
  }
  out = std::move(data);
  return true;
}

void CommandProcessor::Call::Fail(uint32_t code, const std::string &message) {
  if (Failed()) return;  // the first reason stands
  m_errCode = code;
  m_errInfo = CPropertySet::Create();
  m_errInfo->SetWString("Msg", Wide(message));
}

void CommandProcessor::Call::FailLocked(const LockRecord &lock, uint32_t table, uint32_t id) {
  if (Failed()) return;
  // The check before Fail keeps the lock fields from being added to the info of an earlier,
  // different error.
  Fail(kErrLocked, "Object " + std::to_string(id) + " of table " + std::to_string(table) +
                       " is locked by " + lock.owner + " (session " + std::to_string(lock.sessId) +
                       ").");
  m_errInfo->SetWString("LockOwner", Wide(lock.owner));
  m_errInfo->SetUInt32("LockSessID", lock.sessId);
}

void CommandProcessor::Call::FailStore() {
  Fail(kErrStore, "The settings database failed: " + m_store.Db().LastError());
}

std::string CommandProcessor::Call::ErrMessage() const {
  std::u16string message;
  // Empty when the call has not failed or the info has no "Msg".
  if (!m_errInfo || !PropertySets::GetText(m_errInfo, "Msg", message)) return std::string();
  return qz::Utf16ToUtf8(message);
}

void CommandProcessor::Call::FailStopping(const std::string &what) {
  // Clearing the code lets Fail replace an earlier failure; Fail also creates a new m_errInfo.
  m_errCode = kErrNone;
  Fail(kErrStopping, "The service is stopping: " + what);
}

void CommandProcessor::Call::AnnotateError(const char *key, uint32_t value) {
  // Does nothing until a Fail, since only Fail creates m_errInfo.
  if (m_errInfo) m_errInfo->SetUInt32(key, value);
}

void CommandProcessor::Call::AnnotateText(const char *key, const std::string &value) {
  if (m_errInfo) m_errInfo->SetWString(key, Wide(value));
}

CommandResult CommandProcessor::Call::Finish() {
  CommandResult result;
  if (Failed()) {
    // A failed command answers with its status only, and announces nothing.
    m_reply = CPropertySet::Create();
    m_changes.clear();
    m_deliveries.clear();
  }
  CPropertySetPtr status = CPropertySet::Create();
  status->SetUInt32("ErrCode", m_errCode);
  // The reply always carries "ErrCode" and "ErrEx" 0; "ErrInfo" is added only after a Fail.
  status->SetUInt32("ErrEx", 0);
  if (m_errInfo) status->SetPropertySet("ErrInfo", m_errInfo);
  m_reply->SetPropertySet("Result", status);
  result.reply = m_reply;
  // Moved out, so Finish is meant to run once per Call.
  result.changes = std::move(m_changes);
  result.messages = std::move(m_deliveries);
  return result;
}

void CommandProcessor::Call::Announce(uint32_t action, const ObjectRecord &record) {
  m_changes.push_back(ObjectChange{action, record.siteId, record.table, record.id});
}

void CommandProcessor::Call::AnnounceOnce(const ObjectChange &change) {
  // A linear search for an equal change in all four fields; a batch with many values of one table
  // announces it once.
  for (const ObjectChange &c : m_changes)
    if (c.action == change.action && c.siteId == change.siteId && c.table == change.table &&
        c.id == change.id)
      return;
  m_changes.push_back(change);
}

void CommandProcessor::Call::Logoff() {
  uint32_t id = 0;
  OptU32("SessID", id);
  // "SessID" absent or 0 means the calling session.
  if (id != 0 && id != m_session.sessId) {
    Fail(kErrNotPermitted, "Only the own session can be logged off.");
    return;
  }
  // The session's locks and agent commands go first; if that fails, the session stays logged on.
  if (!ForgetSession(m_store, m_session.sessId)) {
    FailStore();
    return;
  }
  RecordLogoff(m_sessions, m_session.sessId);
  ServiceLog(kSvcInfo, "Session %u of %s logged off", m_session.sessId, m_session.user.c_str());
  // A logged-off session also stops receiving notifications.
  m_session.loggedOn = false;
  m_session.flagsNotif = 0;
}

void CommandProcessor::Call::ChangeNotif() {
  uint32_t add = 0, remove = 0;
  OptU32("AddNotif", add);
  OptU32("RemoveNotif", remove);
  // Adding comes before removing, so a bit named in both ends cleared. Example: flags 0101, add
  // 0010, remove 0011 gives 0100.
  m_session.flagsNotif = (m_session.flagsNotif | add) & ~remove;
}

void CommandProcessor::Call::ServerVersion() {
  bool empty = false;
  // "FreshInstall" 1 tells the client that the store is empty.
  if (!m_store.IsEmpty(empty)) {
    FailStore();
    return;
  }
  Reply().SetUInt32("Maj", qz::kVersionMajor);
  Reply().SetUInt32("Min", qz::kVersionMinor);
  Reply().SetUInt32("Bld", qz::kVersionBuild);
  Reply().SetUInt32("FreshInstall", empty ? 1 : 0);
}

CommandProcessor::CommandProcessor(SettStore &store, Accounts accounts, TransferFiles files,
                                   const LogonBackoff::Settings &backoff,
                                   ProcessorSettings settings)
    : m_store(store),
      m_accounts(std::move(accounts)),
      m_files(std::move(files)),
      m_settings(std::move(settings)),
      m_backoff(backoff),
      m_checkpointer(store.Path().empty()
                         ? nullptr
                         : std::make_unique<StoreCheckpointer>(store.Db(), store.Path())),
      m_writer(std::make_unique<StoreWriter>(store, m_settings.maxWriteGroup)) {
  if (!store.Path().empty())
    m_readers = std::make_unique<StoreReaders>(store.Path(), m_settings.readers);
}

CommandProcessor::~CommandProcessor() = default;

uint32_t CommandProcessor::NextSessId() {
  // 0 is skipped on wrap-around because 0 means no session (see EndSession).
  uint32_t id = ++m_lastSessId;
  while (id == 0) id = ++m_lastSessId;
  return id;
}

CommandResult CommandProcessor::Refuse(SessionState &session, const CPropertySetPtr &request,
                                       uint32_t code, const std::string &message,
                                       uint32_t retryAfter) {
  // The Call only carries the refusal; Finish makes the status reply.
  Call call(*this, m_store, session, request);  // touches no store
  call.Fail(code, message);
  // "RetryAfter" is added only for a nonzero wait, as with a back-off.
  if (retryAfter != 0) call.AnnotateError("RetryAfter", retryAfter);
  return call.Finish();
}

bool CommandProcessor::RunWrite(Call &call, const std::function<void(Call &)> &work, bool longJob) {
  const StoreWriter::Result result = m_writer->Run(
      [&](SettStore &store) {
        // Change-log entries written by this command record the session and its user.
        store.Catalogue().changeLog.SetActor(call.m_session.sessId, call.m_session.user);
        work(call);
        // Returning false makes the writer roll back the command's changes.
        return !call.Failed();
      },
      longJob);
  // kRolledBack needs no new error: the call failed already. kFailed and kStopped add the writer's
  // reason.
  switch (result.outcome) {
    case StoreWriter::Outcome::kCommitted:
      return true;
    case StoreWriter::Outcome::kRolledBack:
      return false;
    case StoreWriter::Outcome::kFailed:
      call.Fail(kErrStore, "The settings database failed: " + result.error);
      return false;
    case StoreWriter::Outcome::kStopped:
      call.FailStopping(longJob
                            ? "the command was cut short and rolled back; nothing of it was stored."
                            : "the command was not carried out.");
      return false;
  }
  // Reached only for an outcome not listed above.
  return false;
}

CommandResult CommandProcessor::Logon(SessionState &session, const CPropertySetPtr &request) {
  std::string user, password;
  ReadUtf8(request, "User", user);
  ReadUtf8(request, "Pass", password);
  const char *from = session.peer.empty() ? "?" : session.peer.c_str();
  const auto now = LogonBackoff::Clock::now();
  const LogonBackoff::Verdict verdict = m_backoff.Check(user, session.peer, now);
  if (verdict.holder != LogonBackoff::Holder::kNone) {
    // No password is checked while held back: refusing costs nothing.
    password.assign(password.size(), '\0');
    // The wait is rounded up to whole seconds: 1001 ms gives 2 s, so a client that waits that long
    // is not held back again.
    const uint32_t seconds = uint32_t((verdict.wait.count() + 999) / 1000);
    const bool byAddress = verdict.holder == LogonBackoff::Holder::kAddress;
    ServiceLog(kSvcDebug, "Logon for \"%s\" from %s refused unchecked: %s held back for %u s",
               user.c_str(), from, byAddress ? "address" : "user name", seconds);
    return Refuse(session, request, kErrLogonBackoff,
                  std::string("Too many failed logons ") +
                      (byAddress ? "from this address" : "for this user name") + "; try again in " +
                      std::to_string(seconds) + " s.",
                  seconds);
  }
  uint32_t userId = 0;
  // The costly check holds no lock, so logons do not stall each other or
  // other sessions' commands.
  const bool accepted = !user.empty() && m_accounts.Verify(user, password, userId);
  password.assign(password.size(), '\0');
  if (!accepted) {
    // Failed() counts the failure for the address and the name, which may open a back-off window;
    // the counts are logged.
    LogFailedLogon(user, from, m_backoff.Failed(user, session.peer, now));
    return Refuse(session, request, kErrLogonFailed,
                  "Logon failed: unknown user name or wrong password.", 0);
  }
  // A success is passed on to the back-off, which keeps the address as one this name has logged on
  // from.
  m_backoff.Succeeded(user, session.peer);

  Call call(*this, m_store, session, request);
  AdminRights rights;
  // The rights are read in a snapshot; a store error ends the logon with that error.
  const bool read = WithReader(
      [&](SettStore &store) {
        if (m_rights.Lookup(store, user, rights)) return true;
        call.Fail(kErrStore, "The settings database failed: " + store.Db().LastError());
        return false;
      },
      call);
  if (!read) return call.Finish();
  // A disabled account is refused after the password check, and the error names the command and
  // the right.
  if (!rights.enabled) {
    ServiceLog(kSvcWarning, "Logon of \"%s\" from %s refused: the account is disabled",
               user.c_str(), from);
    call.Fail(kErrNoRight, "The administrator account \"" + user +
                               "\" is disabled (\"Enabled\" 0 in its administrator object).");
    call.AnnotateError("Command", qz::REMOTESETT_CMD_LOGON);
    call.AnnotateText("Right", "Enabled");
    return call.Finish();
  }
  // A second logon on the same connection starts a new session.
  if (session.loggedOn) {
    // The earlier session leaves the live list, and its locks and agent commands are dropped on
    // the writer before the new id is given.
    const uint32_t previousSession = session.sessId;
    RecordLogoff(m_sessions, previousSession);
    if (!RunWrite(call, [previousSession](Call &c) {
          if (!ForgetSession(c.m_store, previousSession)) c.FailStore();
        }))
      return call.Finish();
  }
  uint32_t previous = 0, siteId = 0, flags = 0;
  // The client's earlier session id, used only for "Reconnection".
  ReadNumber(request, "SessID", previous);
  ReadNumber(request, "SiteID", siteId);
  ReadNumber(request, "FlagsNotif", flags);
  session.loggedOn = true;
  session.sessId = NextSessId();
  session.userId = userId;
  session.siteId = siteId;
  session.flagsNotif = flags;
  session.user = user;
  RecordLogon(m_sessions, session, request);

  CPropertySet &reply = call.Reply();
  reply.SetUInt32("UserID", userId);
  reply.SetUInt32("SaveSett", 1);
  reply.SetUInt32("SessID", session.sessId);
  // 1 when the client sent a nonzero earlier id below the new one. Example: earlier 4, new 7 gives
  // 1; earlier 9 with new 2 gives 0.
  reply.SetUInt32("Reconnection", previous != 0 && previous < session.sessId ? 1 : 0);
  CPropertySetPtr data = CPropertySet::Create();
  data->SetWString("Server", Wide(HostName()));
  data->SetWString("User", Wide(user));
  data->SetUInt32("UserID", userId);
  data->SetUInt32("SessID", session.sessId);
  data->SetUInt32("SiteID", siteId);
  data->SetUInt32("Maj", qz::kVersionMajor);
  data->SetUInt32("Min", qz::kVersionMinor);
  data->SetUInt32("Bld", qz::kVersionBuild);
  try {
    // Writing the XML can throw CSException, which turns the reply into an error.
    reply.SetWString("Data", PropertySets::PropertySetToXml(data, PropertySets::kRootXml));
  } catch (const CSException &) {
    call.Fail(kErrStore, "Cannot write the logon data.");
  }
  ServiceLog(kSvcInfo, "User \"%s\" logged on from %s as session %u", user.c_str(), from,
             session.sessId);
  return call.Finish();
}

CommandResult CommandProcessor::Handle(SessionState &session, uint16_t command,
                                       const CPropertySetPtr &request) {
  const Route *route = FindRoute(command);
  if (!route)
    return Refuse(session, request, kErrUnknownCommand,
                  "Command " + std::to_string(command) + " is not served.", 0);
  CommandResult result = Run(*route, session, request);
  // Commands awaiting no reply send none; an error is logged with the user or, before logon, the
  // peer.
  if (!route->replies) {
    result.sendReply = false;
    CPropertySetPtr status, info;
    uint32_t code = 0;
    std::string message;
    if (result.reply->GetPropertySet("Result", status) && status->GetUInt32("ErrCode", code) &&
        code != kErrNone) {
      if (status->GetPropertySet("ErrInfo", info)) ReadUtf8(info, "Msg", message);
      ServiceLog(kSvcInfo, "Command %u of %s dropped (it awaits no reply): error %u, %s",
                 unsigned(command), session.loggedOn ? session.user.c_str() : session.peer.c_str(),
                 code, message.c_str());
    }
  }
  return result;
}

CommandResult CommandProcessor::Run(const Route &route, SessionState &session,
                                    const CPropertySetPtr &request) {
  // Commands that need a logon are refused before they count as running.
  if (NeedsLogon(route.command) && !session.loggedOn)
    return Refuse(session, request, kErrNotLoggedOn,
                  "This session has to be authenticated using REMOTESETT_CMD_LOGON.", 0);
  {
    // The count rises under the mutex, so Stop either sees this command running or this command
    // sees m_stopping.
    std::lock_guard<std::mutex> lock(m_runningMutex);
    if (m_stopping)
      return Refuse(session, request, kErrStopping,
                    "The service is stopping: the command was not carried out.", 0);
    ++m_running;
  }
  // The guard lowers the count on every return path and wakes Stop when the last command ends.
  struct Running {
    CommandProcessor &processor;
    ~Running() {
      std::lock_guard<std::mutex> lock(processor.m_runningMutex);
      if (--processor.m_running == 0) processor.m_idle.notify_all();
    }
  } running{*this};

  if (route.own) {
    // The logon checks its account itself; a command after it is admitted
    // as any other, in a snapshot of the store.
    if (route.command != qz::REMOTESETT_CMD_LOGON) {
      Call failed(*this, m_store, session, request);
      CommandResult refused;
      bool admitted = false;
      const bool read = WithReader(
          [&](SettStore &store) {
            Call check(*this, store, session, request);
            uint32_t adminCounter = 0;
            admitted = Admit(check, route, adminCounter);
            // The refusal is finished inside the snapshot, from the Call that ran the check.
            if (!admitted) refused = check.Finish();
            return true;
          },
          failed);
      if (!read) return failed.Finish();
      if (!admitted) return refused;
    }
    return (this->*(route.own))(session, request);
  }
  // HandlerFor picks the device form when the request names a device.
  const auto handler = [&route](Call &c) { (c.*(c.HandlerFor(route)))(); };
  // Read-only commands run on a reading connection and never reach the writer.
  if (OnlyReads(route.command, request))
    return RunRead(session, request, [&](Call &c) {
      uint32_t adminCounter = 0;
      if (Admit(c, route, adminCounter)) handler(c);
    });
  Call call(*this, m_store, session, request);
  RunWrite(
      call,
      [&](Call &c) {
        uint32_t adminCounter = 0;
        if (!Admit(c, route, adminCounter)) return;
        handler(c);
        // Only a command that succeeded is checked; a changed administrator counter triggers the
        // scan.
        if (!c.Failed()) KeepAFullAdministrator(c, adminCounter);
      },
      LongWrite(route.command, request));
  return call.Finish();
}

bool CommandProcessor::WithReader(const std::function<bool(SettStore &)> &read, Call &failTo) {
  if (!m_readers) {
    // A store in memory has one connection: the writer's.
    const StoreWriter::Result result = m_writer->Run(read);
    if (result.outcome == StoreWriter::Outcome::kFailed)
      failTo.Fail(kErrStore, "The settings database failed: " + result.error);
    if (result.outcome == StoreWriter::Outcome::kStopped)
      failTo.FailStopping("the command was not carried out.");
    // Without readers, the read runs on the writer; only kCommitted counts as success.
    return result.outcome == StoreWriter::Outcome::kCommitted;
  }
  std::string why;
  StoreReaders::Lease reader = m_readers->Acquire(why);
  if (!reader) {
    failTo.Fail(kErrStore, "The settings database cannot be read: " + why);
    return false;
  }
  // One snapshot for the whole read.
  SqliteDb &db = (*reader).Db();
  // BEGIN holds one snapshot, so every statement of the read sees the same state of the store.
  if (!SqliteStatement(db, "BEGIN").Run()) {
    failTo.Fail(kErrStore, "The settings database failed: " + db.LastError());
    return false;
  }
  const bool ok = read(*reader);
  // A failed COMMIT is followed by ROLLBACK and does not change the result: the read wrote
  // nothing.
  if (!SqliteStatement(db, "COMMIT").Run()) db.Exec("ROLLBACK");
  return ok;
}

CommandResult CommandProcessor::RunRead(SessionState &session, const CPropertySetPtr &request,
                                        const std::function<void(Call &)> &work) {
  CommandResult result;
  Call failed(*this, m_store, session, request);
  const bool read = WithReader(
      [&](SettStore &store) {
        Call call(*this, store, session, request);
        work(call);
        result = call.Finish();
        return true;  // a read has nothing to roll back
      },
      failed);
  // When the reader could not be had or started, the reply is the failure recorded on failed.
  return read ? result : failed.Finish();
}

bool CommandProcessor::Admit(Call &call, const Route &route, uint32_t &adminCounter) {
  AdminRights rights;
  // The rights and the administrator counter come from the same store as the command, and the
  // counter is compared after it.
  if (!m_rights.Lookup(call.m_store, call.m_session.user, rights) ||
      !AdministratorsCounter(call.m_store, adminCounter)) {
    call.FailStore();
    return false;
  }
  return call.Permit(route, rights);
}

void CommandProcessor::KeepAFullAdministrator(Call &call, uint32_t adminCounterBefore) {
  uint32_t counter = 0;
  if (!AdministratorsCounter(call.m_store, counter)) return call.FailStore();
  // An unchanged counter means the administrators were not touched, and the scan is skipped.
  if (counter == adminCounterBefore) return;
  AdministratorMap administrators;
  if (!ScanAdministrators(call.m_store, administrators)) return call.FailStore();
  if (HasFullAdministrator(administrators, m_accounts.Names())) return;
  ServiceLog(kSvcWarning,
             "Refused a change of administrators by \"%s\" (session %u): no enabled"
             " administrator with full rights would be left",
             call.m_session.user.c_str(), call.m_session.sessId);
  // The failure makes the writer roll back the whole command.
  call.Fail(kErrNotPermitted,
            "The change would leave no enabled administrator with the right \"full\"; nothing was"
            " changed. Give another account full rights first.");
}

bool CommandProcessor::PruneLogs(const LogRetention &retention) {
  size_t changes = 0, messages = 0;
  const uint32_t now = NowSeconds();
  std::string why;
  // A write like any other: it shares a commit with the sessions' writes.
  const StoreWriter::Result result = m_writer->Run([&](SettStore &store) {
    changes = messages = 0;
    if (PruneLog(store.Db(), kChangeLogTable, retention.changeLog, now, kPruneChunk, changes) &&
        PruneLog(store.Db(), kMessageLogTable, retention.messages, now, kPruneChunk, messages))
      return true;
    why = store.Db().LastError();
    return false;
  });
  // A stopped writer is not logged as an error.
  if (result.outcome == StoreWriter::Outcome::kStopped) return false;
  if (result.outcome != StoreWriter::Outcome::kCommitted) {
    ServiceLog(kSvcError, "Pruning the logs failed: %s",
               (why.empty() ? result.error : why).c_str());
    return false;
  }
  if (changes + messages != 0)
    ServiceLog(kSvcDebug, "Pruned %zu change-log entries and %zu messages", changes, messages);
  // True when a chunk came back full, so more old entries may remain and pruning can run again.
  // Example: kPruneChunk change-log entries removed gives true.
  return changes == kPruneChunk || messages == kPruneChunk;
}

void CommandProcessor::EndSession(SessionState &session) {
  // sessId 0 means the connection never logged on, so nothing is left to forget.
  if (session.sessId != 0) {
    RecordLogoff(m_sessions, session.sessId);
    // Refused once the service stops; the next start drops every lock anyway.
    const uint32_t sessId = session.sessId;
    // The outcome is ignored; once the writer is stopped the session's locks stay until the next
    // start.
    m_writer->Run([sessId](SettStore &store) { return ForgetSession(store, sessId); });
  }
  session.loggedOn = false;
}

bool CommandProcessor::Stop(std::chrono::steady_clock::time_point deadline) {
  // The writer first: a session told that the service stops can rely on
  // the import under way stopping too.
  m_writer->Stop();
  {
    std::lock_guard<std::mutex> lock(m_runningMutex);
    m_stopping = true;
  }
  std::unique_lock<std::mutex> lock(m_runningMutex);
  // Waits until no command runs or the deadline passes; false means commands were still running.
  return m_idle.wait_until(lock, deadline, [this] { return m_running == 0; });
}

}  // namespace qzsettd
