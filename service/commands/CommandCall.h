// One command in progress: the request, the session, the reply being built
// and the changes to announce. Shared by the command sources of the
// processor; not part of its interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/CommandProcessor.h"
#include "commands/ServiceErrors.h"
#include "core/PropertySet.h"
#include "rights/Rights.h"
#include "store/StoreXml.h"

namespace qzsettd {

class CommandProcessor::Call {
 public:
  // `store` is the connection the call runs on: a reading one or the writer's.
  Call(CommandProcessor &processor, SettStore &store, SessionState &session,
       const PropertySets::CPropertySetPtr &request);

  // Request values. A required value that is absent or mistyped fails the
  // call with kErrInvalidRequest naming the key.
  bool U32(const char *key, uint32_t &out);
  bool OptU32(const char *key, uint32_t &out) const;  // out unchanged when absent
  bool Text(const char *key, std::string &out);       // UTF-8
  bool OptText(const char *key, std::string &out) const;
  // A name to be stored (object, account, device, value key) from `from`:
  // as Text when required, else as OptText; text that is not storable
  // UTF-8 (IsStorableName) fails the call. False only when the call failed.
  bool NameText(const PropertySets::CPropertySetPtr &from, const char *key, bool required,
                std::string &out);
  bool NameText(const char *key, bool required, std::string &out) {
    return NameText(m_request, key, required, out);
  }
  // "Data" of an object in `from` (the request, or a job of it), checked to
  // be property-set XML (kErrInvalidData otherwise). Absent: a failure when
  // required, else `out` stays as it was. False only when the call failed.
  bool ObjectData(const PropertySets::CPropertySetPtr &from, bool required, std::string &out);

  // Rights (Permission.cpp). Permit checks what the route needs against the
  // account's rights and keeps them for MayChange; both fail the call with
  // kErrNoRight, naming the right and the command, and log the refusal.
  bool Permit(const Route &route, const AdminRights &rights);
  // A change of something that belongs to a site (0: the farm as a whole).
  bool MayChange(uint32_t siteId);

  void Fail(uint32_t code, const std::string &message);
  void FailLocked(const LockRecord &lock, uint32_t table, uint32_t id);
  void FailStore();
  // The service stops: replaces whatever failure came before.
  void FailStopping(const std::string &what);
  // Adds a number or text to the error record of a failed call.
  void AnnotateError(const char *key, uint32_t value);
  void AnnotateText(const char *key, const std::string &value);
  bool Failed() const { return m_errCode != kErrNone; }
  uint32_t ErrCode() const { return m_errCode; }
  std::string ErrMessage() const;
  CommandResult Finish();

  PropertySets::CPropertySet &Reply() { return *m_reply; }

  // Commands (CommandTable.cpp names the source of each).
  using Handler = void (Call::*)();
  // The handler of `route` for this request: its device form when the
  // request names a device.
  Handler HandlerFor(const Route &route) const;
  void Logoff();
  void ChangeNotif();
  void ServerVersion();
  void GetObj();
  void GetAdminObj();
  void CreateObj();
  void CreateAdminObj();
  void UpdateObj();
  void UpdateAdminObj();
  void DeleteObj();
  void LockObj();
  void UnlockObj();
  void IsObjLocked();
  void GetLockOwner();
  void EnumObjs();
  void EnumAdminObjs();
  void GetPubObj();
  void CreatePubObj();
  void UpdatePubObj();
  void EnumPubObjs();
  void EnumIcons();
  void GetIcon();
  void CreateIcon();
  void DeleteIcon();
  void FindIcon();
  void GetTableData();
  void GetGenValue();
  void CommitUpdate();
  void Export();
  // Steps of an import, run by the writer (TransferCommands.cpp).
  // Objects [begin, end) of the content (and its icons and values, with
  // the first step) into the import's own tables named after `staging`.
  void StageImport(const std::string &staging, const StoreContent &content,
                   const std::vector<uint32_t> &priorities, size_t begin, size_t end, bool first);
  // The store's content replaced with the staged one; `before` receives
  // the content replaced.
  void SwitchToImport(const std::string &staging, StoreContent &before);
  void DropImport(const std::string &staging);
  // One job of a batch, inside the batch's transaction.
  void ApplyJob(const PropertySets::CPropertySetPtr &job);
  void ApplyValueJob(const PropertySets::CPropertySetPtr &job);
  void ApplyPubJob(const PropertySets::CPropertySetPtr &job);

  // Shared steps; each fails the call itself and returns false.
  bool LoadObject(uint32_t table, uint32_t id, ObjectRecord &out);
  // Free or held by this session.
  bool CheckNotLockedByOther(uint32_t table, uint32_t id);
  bool TakeLock(uint32_t table, uint32_t id);
  bool ReleaseOwnLock(uint32_t table, uint32_t id);
  // Fills the audit, places a published object in its folder, stores it;
  // record.id 0 chooses an id.
  bool CreateObject(ObjectRecord &record, bool keepLocked);
  // Stores `record` over the existing object of its table and id, keeping
  // the creation audit.
  bool StoreUpdate(ObjectRecord &record, bool unlock);
  bool RemoveObject(uint32_t table, uint32_t id);
  // Published-object tree: take out of its sibling chain / link after `previous`.
  bool UnlinkPub(const ObjectRecord &record);
  bool LinkPub(ObjectRecord &record);
  bool OrderedChildren(uint32_t parentId, std::vector<ObjectRecord> &out);
  void Announce(uint32_t action, const ObjectRecord &record);
  // Announces the change unless the same one is already announced.
  void AnnounceOnce(const ObjectChange &change);

  // The command catalogue beyond the object exports.
  void GetChangeLog();
  void GetChangeLogEntry();
  void GetTableCounter();
  void EnumObjsWithCounters();
  void SendMsg();
  void GetMessageLog();
  void GetAdminSessions();
  void FindObj();
  void GetObjByName();
  void SetObjFlags();
  void GetObjAudit();
  void ChangePriority();
  void GetSiteObj();
  void CreateSiteObj();
  void UpdateSiteObj();
  void SiteObjExists();
  void LockSiteObj();
  void UnlockSiteObj();
  void GetSiteObjLockOwner();
  void IsSiteObjLocked();
  void LockPubObj();
  void UnlockPubObj();
  void MovePubObj();
  void PlacePubObj();
  void CheckPubFolder();
  void AddDevice();
  void EnumDevices();
  void CreateDevice();
  void UpdateDevice();
  void FindDevice();
  // The table of an object named by id alone: "Table" when sent, else the
  // one table that holds the id.
  bool ObjectTable(uint32_t id, uint32_t &table);
  // Moves a published object to `parentId` after `previous`, as an update.
  bool PlacePub(ObjectRecord &record, uint32_t parentId, uint32_t previous);
  bool LoadSiteObject(uint32_t id, uint32_t siteId, ObjectRecord &out);
  bool SiteTable();  // "Table" absent or 43
  bool CheckSiteObjectNotLockedByOther(uint32_t id, uint32_t siteId);
  // A server message to a live session, sent after the reply.
  void Deliver(uint32_t sessId, uint16_t command, const PropertySets::CPropertySetPtr &set);

  // The rest of the catalogue: accounts and user properties
  // (AccountCommands.cpp), signals, counters, texts and kept sets
  // (SignalCommands.cpp), object and table commands (TableCommands.cpp),
  // agent commands (AgentCommands.cpp), sites and backup agents
  // (SiteCommands.cpp), VDI lists, guests and persistent users
  // (VdiCommands.cpp).
  void ResolveAccount();
  void GetUserProp();
  void SetUserProp();
  void KeepSet();
  void Signal77();
  void GetText94();
  void GetCount132();
  void GetCount246();
  void ObjCmd40();
  void TableCmd50();
  void TableCmd52();
  void TableCmd140();
  void CheckFiles();
  void ObjCmd100();
  void SendAgentCommand();
  void AgentCommandReply();
  void SiteCmd102();
  void SiteCmd104();
  void SiteCmd126();
  void IsSiteInUse();
  void SiteCmd130();
  void SiteCmd631();
  void NativePoolList();
  void PhysicalHostList();
  void IsGuestInDb();
  void IsGuestNameInUse();
  void GetAllInfo();
  void GetPersistentUsers();
  void DeletePersistentUsers();
  bool LoadSite(uint32_t siteId, ObjectRecord &out);
  // Anything besides the site's own object belongs to it: something in the
  // store, or a live session.
  bool SiteInUse(uint32_t siteId, bool &used);

  // The accounts file, for the commands that name accounts (set by the
  // processor; null in the calls that only read a job's values).
  const Accounts *m_accounts = nullptr;

  CommandProcessor &m_processor;
  SettStore &m_store;
  SessionState &m_session;
  PropertySets::CPropertySetPtr m_request;
  const TransferFiles &m_files;
  LiveSessions &m_sessions;

 private:
  void FailRight(const char *right, const std::string &message);

  uint16_t m_command = 0;
  AdminRights m_rights;  // the account's, once Permit ran
  PropertySets::CPropertySetPtr m_reply;
  uint32_t m_errCode = kErrNone;
  PropertySets::CPropertySetPtr m_errInfo;
  std::vector<ObjectChange> m_changes;
  std::vector<MessageDelivery> m_deliveries;
};

// One row of the command table (CommandTable.cpp). A rule that differs from
// command to command is one more column here.
struct CommandProcessor::Route {
  using OwnHandler = CommandResult (CommandProcessor::*)(SessionState &,
                                                         const PropertySets::CPropertySetPtr &);
  uint16_t command = 0;
  // The right the command needs beyond the logon (rights/Rights.h).
  Need need;
  // Runs in a Call: on a reading connection when the command only reads
  // (OnlyReads), else by the writer in a savepoint of its own, so
  // that a command that fails half-way leaves nothing.
  Call::Handler handler = nullptr;
  // Runs instead of `handler` when the request names a device: "Table" 21
  // with a "HWID".
  Call::Handler deviceForm = nullptr;
  // Runs instead of a Call, on the session's thread: the logon (which needs
  // no store) and the import (which runs its own steps on the writer).
  OwnHandler own = nullptr;
  // Commands sent without awaiting a reply get none, not even a refusal
  // (which is logged instead).
  bool replies = true;
};

// Writing records into reply sets.
void PutObject(PropertySets::CPropertySet &set, const ObjectRecord &record, bool withAudit,
               bool withData = true);
void PutPubFields(PropertySets::CPropertySet &set, const ObjectRecord &record);
void PutIdList(PropertySets::CPropertySet &set, const std::vector<uint32_t> &ids);
std::string CacheEntryName(uint32_t id);  // "Obj%04d"
// Numbered entry names: prefix + the number, at least four digits.
std::string NumberedName(const char *prefix, uint32_t number);
std::string HostName();
uint32_t NowSeconds();
std::u16string Wide(const std::string &utf8);

// The live-session list follows logons, logoffs and lost connections
// (AdminSessionCommands.cpp).
void RecordLogon(LiveSessions &sessions, const SessionState &session,
                 const PropertySets::CPropertySetPtr &logonRequest);
void RecordLogoff(LiveSessions &sessions, uint32_t sessId);
// What a session leaves in the store when it ends: its locks and its agent
// commands. On the writer.
bool ForgetSession(SettStore &store, uint32_t sessId);

}  // namespace qzsettd
