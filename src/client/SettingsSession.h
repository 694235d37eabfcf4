// One logged-on connection to the remote-settings service: the TLS socket, the
// message channel over it, what the service said at logon, the error state of
// the last command, and the object cache.
//
// Driven by one caller thread at a time. The channel's reading thread enters
// only through OnServerMessage, which reads the notification fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "client/SessionErrors.h"
#include "client/SettObj.h"
#include "client/SettUpdate.h"
#include "core/PropertySet.h"
#include "net/AsyncSocket.h"
#include "net/RemoteSettCommands.h"
#include "net/SSLSocket.h"

namespace qz::client {

// Compressed payload, carries a request id.
constexpr uint16_t kRequestFlags = 3;
constexpr int kDefaultReplyTimeoutMs = 30000;
constexpr int kLogoffTimeoutMs = 2000;
constexpr int kTransferTimeoutMs = 600000;
constexpr uint16_t kDefaultServicePort = 20001;
constexpr int kConnectTimeoutSeconds = 20;

extern const char16_t kNotAuthenticatedText[];

class SettingsSession;

// What a logon (command 37) sends besides the session's own values. The
// defaults are what both front doors send.
struct LogonRequest {
  std::u16string user;
  std::u16string password;
  uint32_t siteId = 1;
  uint32_t backupId = 1;
  uint32_t settingsId = 0;
  uint32_t flagsNotif = 1;  // object-change notifications
  uint32_t connType = 2;
};

// Receives each server-initiated message on the reading thread.
using NotificationCallback = void (*)(CQzAsyncSocket &channel, uint16_t command,
                                      CPropertySetPtr &message, void *context);

class SettingsSession {
 public:
  SettingsSession();
  virtual ~SettingsSession();
  SettingsSession(const SettingsSession &) = delete;
  SettingsSession &operator=(const SettingsSession &) = delete;

  // ---- connection and logon ----
  // server is "host" or "host:port". A failure leaves its cause in the error
  // state (qzsett.h: QZSETT_ERR_BAD_ADDRESS to QZSETT_ERR_TLS_HANDSHAKE, or 71).
  bool ConnectToService(const std::u16string &server);
  // reconnection (may be null) receives the reply's "Reconnection".
  bool Logon(const LogonRequest &logon, uint32_t *reconnection = nullptr);
  bool Logoff(uint32_t sessId);
  void Disconnect(int stopCode, bool logoffFirst);
  bool CheckAuthenticated(uint32_t command);
  bool CheckReplyStatus(const CPropertySetPtr &reply);
  // Logon gate, request, reply (command + 1) awaited for timeoutMs, status check.
  // Every failure leaves a code and a record: the service's, or the cause
  // found on this side (lost connection, time-out, size limits, a reply
  // that cannot be read or carries no status).
  bool RunCommand(const CPropertySetPtr &request, uint16_t command, CPropertySetPtr &reply,
                  int timeoutMs = kDefaultReplyTimeoutMs);

  // ---- object commands ----
  bool GetObj(uint32_t table, uint32_t id, uint32_t lock, uint32_t extraInfo, CSettObj &obj);
  bool GetPubObj(uint32_t id, uint32_t lock, uint32_t doNotGetData, uint32_t extraInfo,
                 CSettObj &obj, uint32_t &parentId, uint32_t &previous, uint32_t &iconId);
  bool GetAdminObj(uint32_t id, uint32_t lock, uint32_t extraInfo, std::u16string &sid,
                   CSettObj &obj);
  bool CreateObj(uint32_t table, uint32_t unlock, uint32_t &id, CSettObj &obj);
  bool CreatePubObj(uint32_t parentId, uint32_t pubType, uint32_t previous, uint32_t iconId,
                    uint32_t &id, CSettObj &obj);
  bool CreateAdminObj(const std::u16string &sid, CSettObj &obj, uint32_t &id);
  bool UpdateObj(uint32_t table, uint32_t id, CSettObj &obj, uint32_t sendUnlock,
                 uint32_t previousSite);
  bool UpdateAdminObj(uint32_t id, const std::u16string &sid, CSettObj &obj);
  bool DeleteObj(uint32_t table, uint32_t id);
  bool LockObj(uint32_t table, uint32_t id);
  bool UnlockObj(uint32_t table, uint32_t id);
  bool IsObjLocked(uint32_t table, uint32_t id, int32_t &locked);
  bool GetLockOwner(uint32_t table, uint32_t id, std::u16string &owner);
  bool EnumObjs(uint32_t table, uint32_t site, IdList &ids);
  bool EnumPubObjs(uint32_t parentId, IdList &ids);
  bool EnumAdminObjs(IdList &ids);
  bool EnumIcons(IdList &ids);
  bool GetIcon(IconRecord &icon);
  bool CreateIcon(const void *bytes, int32_t length, uint32_t &id);
  bool DeleteIcon(uint32_t id);
  bool IsIconAlreadyThere(const std::u16string &md5, uint32_t &id);
  bool GetTableData(uint32_t table, uint32_t site, CPropertySetPtr &data);
  bool GetGenValue(uint32_t table, const char *key, uint32_t fallback, uint32_t &value);
  bool Export(const std::u16string &path);
  bool Import(const std::u16string &path);

  // ---- batches ----
  bool CommitUpdate(const CSettUpdate &batch);

  // ---- notifications ----
  bool ChangeNotifications(uint32_t add, uint32_t remove);
  void SetNotificationCallback(NotificationCallback callback, void *context);

  // ---- state ----
  int32_t ErrorCode() const { return m_errorCode; }
  const CPropertySetPtr &ErrorRecord() const { return m_errorRecord; }
  void ClearErrorState();
  // A failure found here, not by the service: the code and a record holding "Msg".
  void SetLocalError(int32_t code, const std::u16string &msg);
  void SetError(const SessionError &error);
  // After a failed call: a failure without a code becomes kErrInternal, one
  // without a record gets one naming its code (FrontDoor.h).
  void NameFailure();
  bool IsLoggedOn() const { return m_loggedOn != 0; }
  uint32_t SessId() const { return m_sessId; }
  uint32_t UserId() const { return m_userId; }
  uint32_t FlagsNotif() const { return m_flagsNotif; }
  const std::u16string &UserName() const { return m_userName; }
  const CPropertySetPtr &LogonData() const { return m_logonData; }
  std::u16string PeerAddressText() const;
  CQzAsyncSocket &Channel() { return m_channel; }

  // ---- for the command catalogue (the command groups of src/cppapi) ----
  // Sends with flags 3 and awaits no reply (the agent command and its reply).
  bool SendWithoutReply(const CPropertySetPtr &request, uint16_t command);
  // Requests sent with REMOTESETT_CMD_SENDREMOTEAGENTCMD, by "UniqueID". Caller thread only.
  std::map<uint32_t, CPropertySetPtr> &PendingAgentCommands() { return m_pendingAgentCommands; }
  // The "Data" of the last persistent-user list, handed out one user at a time. Caller thread only.
  CPropertySetPtr &PersistentUsers() { return m_persistentUsers; }
  // Object cache: the contents of id, taken out, when the cached table is cachedTable.
  CPropertySetPtr TakeCachedObject(uint32_t cachedTable, uint32_t id);
  void DropCachedObject(uint32_t cachedTable, uint32_t id) { DropFromCache(cachedTable, id); }
  // An enumeration's reply: its "Data", when present, replaces the cache; the cached table is set.
  void StoreEnumeration(const CPropertySetPtr &reply, uint32_t cachedTable);

 private:
  // Request out, reply in; on failure the error state names the cause.
  bool Exchange(const CPropertySetPtr &request, uint16_t command, CPropertySetPtr &reply,
                int timeoutMs);
  // The reply's status: the service's code, or none to read (1024).
  bool CheckReplyOf(uint16_t command, const CPropertySetPtr &reply);
  bool OnServerMessage(CQzAsyncSocket &channel, const FrameHeader &header);

  // ---- object cache ----
  // The reply of a get: the cached contents of id when cacheAllowed and the
  // cache holds table, taken out of the cache; otherwise RunCommand with the
  // request makeRequest() builds (a get the cache serves builds none). Takes
  // the cache lock itself, never across the exchange. ObjectCommands.cpp only.
  template <class MakeRequest>
  bool GetThroughCache(MakeRequest makeRequest, uint16_t command, bool cacheAllowed, uint32_t table,
                       uint32_t id, CPropertySetPtr &reply);
  // Removes and returns the cached contents of id. m_cacheLock must be held.
  CPropertySetPtr TakeFromCacheLocked(uint32_t id);
  // The reply's "Data" becomes the cache of cachedTable. m_cacheLock must be held.
  void ReplaceCacheLocked(const CPropertySetPtr &reply, uint32_t cachedTable);
  // RunCommand, then the reply's ids and contents replace the cache (under
  // the cache lock).
  bool Enumerate(const CPropertySetPtr &request, uint16_t command, uint32_t cachedTable,
                 IdList &ids);
  // Takes the cache lock.
  void DropFromCache(uint32_t table, uint32_t id);
  bool CreateCommon(const CPropertySetPtr &request, uint16_t command, uint32_t &id, CSettObj &obj);

  std::atomic<void *> m_notificationContext{nullptr};
  CQzSSLSocket m_socket;
  CQzAsyncSocket m_channel;
  std::atomic<NotificationCallback> m_notificationCallback{nullptr};
  uint32_t m_loggedOn = 0;
  uint32_t m_saveSett = 0;
  uint32_t m_userId = 0;
  int32_t m_errorCode = 0;
  uint32_t m_sessId = 0;
  uint32_t m_flagsNotif = 0;
  uint32_t m_errEx = 0;
  std::u16string m_userName;
  std::u16string m_server;
  std::u16string m_connectingTo;  // for error texts, also before the connection stands
  CPropertySetPtr m_logonData;
  CPropertySetPtr m_errorRecord;

  CPropertySetPtr m_persistentUsers;
  std::map<uint32_t, CPropertySetPtr> m_pendingAgentCommands;

  std::mutex m_cacheLock;
  CPropertySetPtr m_objectCache;  // guarded by m_cacheLock
  uint32_t m_cachedTable = 0;     // guarded by m_cacheLock
};

}  // namespace qz::client
