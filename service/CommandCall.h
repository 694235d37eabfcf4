// One command in progress: the request, the session, the reply being built
// and the changes to announce. Shared by the command sources of the
// processor; not part of its interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CommandProcessor.h"
#include "ServiceErrors.h"
#include "core/PropertySet.h"

namespace qzsettd {

class CommandProcessor::Call {
 public:
  Call(SettStore &store, SessionState &session, const PropertySets::CPropertySetPtr &request,
       const TransferFiles &files);

  // Request values. A required value that is absent or mistyped fails the
  // call with kErrBadRequest naming the key.
  bool U32(const char *key, uint32_t &out);
  bool OptU32(const char *key, uint32_t &out) const;  // out unchanged when absent
  bool Text(const char *key, std::string &out);       // UTF-8
  bool OptText(const char *key, std::string &out) const;
  // "Data" of an object in `from` (the request, or a job of it), checked to
  // be property-set XML (kErrInvalidData otherwise). Absent: a failure when
  // required, else `out` stays as it was. False only when the call failed.
  bool ObjectData(const PropertySets::CPropertySetPtr &from, bool required, std::string &out);

  void Fail(uint32_t code, const std::string &message);
  void FailLocked(const LockRecord &lock, uint32_t table, uint32_t id);
  void FailStore();
  // Adds a number to the error record of a failed call.
  void AnnotateError(const char *key, uint32_t value);
  bool Failed() const { return m_errCode != kErrNone; }
  CommandResult Finish();

  PropertySets::CPropertySet &Reply() { return *m_reply; }

  // Commands (CommandProcessor.cpp, ObjectCommands.cpp, PubObjectCommands.cpp,
  // IconCommands.cpp, ValueCommands.cpp, BatchCommands.cpp, TransferCommands.cpp).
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
  void Import();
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

  SettStore &m_store;
  SessionState &m_session;
  PropertySets::CPropertySetPtr m_request;
  const TransferFiles &m_files;

 private:
  PropertySets::CPropertySetPtr m_reply;
  uint32_t m_errCode = kErrNone;
  PropertySets::CPropertySetPtr m_errInfo;
  std::vector<ObjectChange> m_changes;
};

// Writing records into reply sets.
void PutObject(PropertySets::CPropertySet &set, const ObjectRecord &record, bool withAudit,
               bool withData = true);
void PutPubFields(PropertySets::CPropertySet &set, const ObjectRecord &record);
void PutIdList(PropertySets::CPropertySet &set, const std::vector<uint32_t> &ids);
std::string CacheEntryName(uint32_t id);  // "Obj%04d"
uint32_t NowSeconds();
std::u16string Wide(const std::string &utf8);

}  // namespace qzsettd
