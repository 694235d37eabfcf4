/*
 * Runs one client session against the settings service over a framed, optionally TLS, socket.
 * ConnectToService parses the address, connects and starts the reading channel. Logon must then
 * succeed before any command other than the exempt ones passes CheckAuthenticated. Every
 * request/reply command goes through RunCommand, which applies the logon gate, sends and receives
 * the matched reply, and then reads the reply's status. The error state m_errorCode/m_errorRecord
 * is shared by all of them. Unsolicited messages from the service arrive on the channel's reading
 * thread through OnServerMessage, which hands them to the atomically stored notification callback.
 */
#include "client/SettingsSession.h"

#include <cerrno>
#include <mutex>
#include <optional>

#include "QzVersion.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "net/HostPort.h"
#include "net/PropertySetMessages.h"
#include "net/TlsLibrary.h"
#include "platform/Folders.h"
#include "platform/TextConv.h"
#include "support/Log.h"

namespace qz::client {

using PropertySets::CPropertySet;

// Message recorded with kErrNotLoggedOn when the logon gate refuses a command.
const char16_t kNotAuthenticatedText[] =
    u"This session has to be authenticated using REMOTESETT_CMD_LOGON.";

namespace {

// The commands that pass the logon gate unauthenticated.
constexpr uint16_t kCommandsWithoutLogon[] = {REMOTESETT_CMD_PRELOGON1, REMOTESETT_CMD_LOGON,
                                              REMOTESETT_CMD_GETSERVERVERSION,
                                              REMOTESETT_CMD_PRELOGON652};

// The local machine names a logon reports to the service.
struct LocalNames {
  std::string computer;  // what a 16-character NetBIOS buffer can hold
  std::string fqdn;      // at most 255 characters; empty when unknown
};

// The names every logon carries, looked up once per process: the fully
// qualified name may take a question to the DNS, which a connect should not
// wait for each time. A failed lookup is not kept; the next logon tries again.
LocalNames CurrentLocalNames() {
  static std::mutex mutex;
  static std::optional<LocalNames> known;  // guarded by mutex
  std::lock_guard<std::mutex> lock(mutex);
  if (known) return *known;
  // Keeps the first 15 characters, matching the 16-byte buffer with its terminator.
  LocalNames names{ComputerName().substr(0, 15), FullyQualifiedComputerName()};
  if (names.fqdn.empty()) {
    LogTrace("Failed to get the fully qualified computer name. Error %d.\n", errno);
    return names;
  }
  // Only a non-empty name is cut to 255 characters and cached.
  names.fqdn = names.fqdn.substr(0, 255);
  known = names;
  return names;
}

}  // namespace

// The TLS library is set up before any socket can use it.
SettingsSession::SettingsSession() { InitTlsLibrary(); }

// Logs off only when a session id is held. The disconnect then skips its own logoff, since it has
// already been done.
SettingsSession::~SettingsSession() {
  if (m_sessId != 0) Logoff(0);
  Disconnect(0, false);
}

// Always replaces the record with a fresh one holding only "Msg", dropping any earlier
// server-supplied info.
void SettingsSession::SetLocalError(int32_t code, const std::u16string &msg) {
  m_errorCode = code;
  m_errorRecord = CPropertySet::Create();
  m_errorRecord->SetWString("Msg", msg);
}

void SettingsSession::ClearErrorState() {
  m_errorCode = 0;
  m_errorRecord.reset();
}

// Also traces the message, so every recorded cause appears in the log.
void SettingsSession::SetError(const SessionError &error) {
  m_errorCode = error.code;
  m_errorRecord = error.Record();
  LogTrace("%s\n", Utf16ToUtf8(error.message).c_str());
}

// Makes sure a failure always has a code and a message. With code 0 it records kErrInternal. A
// code with no record gets a generic message, so code 5 becomes "The service answered with error 5
// and gave no reason."
void SettingsSession::NameFailure() {
  if (m_errorCode == 0) {
    SetLocalError(kErrInternal, u"The call failed inside the library without naming a cause.");
    return;
  }
  if (PropertySets::IsEmpty(m_errorRecord))
    SetLocalError(m_errorCode, u"The service answered with error " +
                                   Utf8ToUtf16(std::to_string(m_errorCode)) +
                                   u" and gave no reason.");
}

bool SettingsSession::ConnectToService(const std::u16string &server) {
  // The connecting note is set first so that a failure path that sets no error, such as the
  // channel failing to start, still leaves a code and the server in the record.
  SetLocalError(kErrConnecting, server);
  // Kept after Disconnect clears m_server, so later error messages still name the address.
  m_connectingTo = server;
  m_socket.Close();
  std::string host;
  uint16_t port = 0;
  bool hasPort = false;
  // An explicitly given port 0 is rejected; a missing port is allowed and replaced below.
  if (!ParseHostPort(Utf16ToUtf8(server), host, port, hasPort) || (hasPort && port == 0)) {
    LogTrace("Invalid service address '%s'\n", Utf16ToUtf8(server).c_str());
    SetError(BadAddressError(server));
    return false;
  }
  if (!hasPort) port = kDefaultServicePort;
  if (!m_socket.Connect(0, Utf8ToUtf16(host), port, kConnectTimeoutSeconds, true, false, nullptr,
                        false)) {
    SetError(ConnectError(server, m_socket.ConnectFailure()));
    return false;
  }

  // The callbacks capture this, so the channel must be stopped before the session goes away; the
  // destructor does so through Disconnect.
  m_channel.SetMessageCallback([this](CQzAsyncSocket &channel, const FrameHeader &header, void *) {
    return OnServerMessage(channel, header);
  });
  m_channel.SetExitCallback([] {});
  if (!m_channel.Start(&m_socket, this)) return false;

  m_server = server;
  // The connecting note is no error once the connection stands.
  ClearErrorState();
  return true;
}

// Sends the current m_sessId, which is 0 before the first successful logon and is otherwise the id
// the service last returned.
bool SettingsSession::Logon(const LogonRequest &logon, uint32_t *reconnection) {
  m_userId = 0;
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("SiteID", logon.siteId);
  request->SetUInt32("BackupID", logon.backupId);
  request->SetUInt32("SettingsID", logon.settingsId);
  request->SetUInt32("SessID", m_sessId);
  request->SetUInt32("FlagsNotif", logon.flagsNotif);
  request->SetUInt32("ConnType", logon.connType);
  request->SetWString("User", logon.user);
  request->SetWString("Pass", logon.password);
  request->SetUInt32("Maj", kVersionMajor);
  request->SetUInt32("Min", kVersionMinor);
  request->SetUInt32("Bld", kVersionBuild);
  const LocalNames names = CurrentLocalNames();
  request->SetWString("ComputerName", Utf8ToUtf16(names.computer));
  request->SetWString("FQDN", Utf8ToUtf16(names.fqdn));

  // The logon is exempt from the logon gate, so it takes the common path; the
  // reply is read even when its status is a failure.
  CPropertySetPtr reply;
  // Goes through the gate like any command; the logon command is in the exempt list.
  m_loggedOn = RunCommand(request, REMOTESETT_CMD_LOGON, reply) ? 1 : 0;

  // Session id, reconnection value and logon data are taken even from a failed logon. User name,
  // user id and SaveSett are taken only on success.
  if (reply) {
    if (m_loggedOn) {
      m_userName = logon.user;
      reply->GetUInt32("UserID", m_userId);
      reply->GetUInt32("SaveSett", m_saveSett);
    }
    reply->GetUInt32("SessID", m_sessId);
    if (reconnection) reply->GetUInt32("Reconnection", *reconnection);
    std::u16string data;
    if (PropertySets::GetText(reply, "Data", data)) {
      CPropertySetPtr parsed = PropertySets::XmlToPropertySet(data, PropertySets::kRootXml, false);
      // Logon data that fails to parse keeps the earlier m_logonData.
      if (parsed) m_logonData = parsed;
    }
  }
  // Recorded even when the logon failed, so ChangeNotifications compares against what was asked
  // for.
  m_flagsNotif = logon.flagsNotif;
  return m_loggedOn != 0;
}

// Not logged on means true with no traffic. A sessId of 0 means this session's own id, and only
// logging off that id clears m_sessId.
bool SettingsSession::Logoff(uint32_t sessId) {
  if (!m_loggedOn) return true;
  if (sessId == 0) sessId = m_sessId;
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("SessID", sessId);
  CPropertySetPtr reply;
  // Uses its own logoff timeout instead of the default reply wait.
  const bool ok = RunCommand(request, REMOTESETT_CMD_LOGOFF, reply, kLogoffTimeoutMs);
  if (ok && sessId == m_sessId) m_sessId = 0;
  return ok;
}

// m_sessId survives a disconnect without logoff, so the next Logon sends it again.
void SettingsSession::Disconnect(int stopCode, bool logoffFirst) {
  if (logoffFirst && m_sessId != 0) Logoff(0);
  m_loggedOn = 0;
  m_userName.clear();
  m_userId = 0;
  m_channel.Stop(stopCode != 0);
  m_server.clear();
}

// The command is compared as 16 bits, so 0x10025 would match an exempt 0x0025.
bool SettingsSession::CheckAuthenticated(uint32_t command) {
  if (m_loggedOn) return true;
  for (uint16_t exempt : kCommandsWithoutLogon)
    if (static_cast<uint16_t>(command) == exempt) return true;
  SetLocalError(kErrNotLoggedOn, kNotAuthenticatedText);
  return false;
}

// A reply without a "Result" set holding a uint32 "ErrCode" returns false and leaves the error
// state alone. When a status is present it always becomes m_errorCode, even 0 on success, and
// "ErrInfo", if any, becomes the record.
bool SettingsSession::CheckReplyStatus(const CPropertySetPtr &reply) {
  CPropertySetPtr result;
  if (!reply || !reply->GetPropertySet("Result", result) || !result) return false;
  uint32_t code = 0;
  if (result->GetType("ErrCode") != PropertySets::PS_TYPE_UINT32 ||
      !result->GetUInt32("ErrCode", code))
    return false;
  m_errorCode = static_cast<int32_t>(code);
  result->GetUInt32("ErrEx", m_errEx);
  CPropertySetPtr info;
  if (result->GetPropertySet("ErrInfo", info)) m_errorRecord = info;
  if (code == 0) return true;
  LogTrace("Remote settings command failed with error: %d.\n", static_cast<int>(code));
  return false;
}

// The reply is matched by the request id the send returned and by the command's reply number.
// Either failure records a cause naming the address the session connected to.
bool SettingsSession::Exchange(const CPropertySetPtr &request, uint16_t command,
                               CPropertySetPtr &reply, int timeoutMs) {
  uint32_t requestId = 0;
  NetFailure why;
  if (SendPropertySet(m_channel, kMsgTypeRemoteSettings, command, kRequestFlags, request, requestId,
                      &why) &&
      ReceiveReply(m_channel, requestId, kMsgTypeRemoteSettings, ReplyCommand(command), reply,
                   static_cast<uint32_t>(timeoutMs), &why))
    return true;
  // A logon cut off by the connection is no refusal: it says so.
  SetError(command == REMOTESETT_CMD_LOGON ? LogonError(m_connectingTo, why)
                                           : ExchangeError(m_connectingTo, command, why));
  return false;
}

// Tells a failure status from a missing one. Only the missing case needs a cause recorded here,
// because a present status has already set the code.
bool SettingsSession::CheckReplyOf(uint16_t command, const CPropertySetPtr &reply) {
  if (CheckReplyStatus(reply)) return true;
  // CheckReplyStatus leaves the error state alone when there is no status
  // to read; the caller must still learn why the command failed.
  CPropertySetPtr result;
  uint32_t code = 0;
  const bool hasStatus = reply && reply->GetPropertySet("Result", result) && result &&
                         result->GetType("ErrCode") == PropertySets::PS_TYPE_UINT32 &&
                         result->GetUInt32("ErrCode", code);
  if (!hasStatus) SetError(NoStatusError(m_connectingTo, command));
  return false;
}

// Gate, exchange, then status, in that order. A refused gate sends nothing, and a failed exchange
// never inspects the reply.
bool SettingsSession::RunCommand(const CPropertySetPtr &request, uint16_t command,
                                 CPropertySetPtr &reply, int timeoutMs) {
  if (!CheckAuthenticated(command)) return false;
  if (!Exchange(request, command, reply, timeoutMs)) return false;
  return CheckReplyOf(command, reply);
}

// Skips the logon gate and has no reply status, so success only means the request was sent.
bool SettingsSession::SendWithoutReply(const CPropertySetPtr &request, uint16_t command) {
  uint32_t requestId = 0;
  NetFailure why;
  if (SendPropertySetUnanswered(m_channel, kMsgTypeRemoteSettings, command, kRequestFlags, request,
                                requestId, &why))
    return true;
  SetError(ExchangeError(m_connectingTo, command, why));
  return false;
}

std::u16string SettingsSession::PeerAddressText() const { return m_socket.GetPeerAddressText(); }

// ---- notifications -----------------------------------------------------------

namespace {

// Pairs a command the service may send unasked with the text traced when it arrives.
struct ServerMessage {
  uint16_t command;
  const char *trace;  // the command's name and a line feed
};

// The messages a session accepts from the service. The trace text is the
// constant's own name, so the two cannot drift apart.
#define QZ_SERVER_MESSAGE(name) \
  { name, #name "\n" }
// Searched linearly; a command missing here is refused by OnServerMessage. The ISSITEINUSE2 entry
// is written by hand and traces the same text as ISSITEINUSE.
constexpr ServerMessage kServerMessages[] = {
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_UPDATEOBJ_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_APPLYSETTINGS_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_SYNC_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_MASTERCHANGED_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_CLEARSESSIONIDCACHE_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_LOGOFFADMIN_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_ADMINLOGGEDSESSIONS_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_SENDMSG_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_ISSITEINUSE),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_SENDREMOTEAGENTCMD),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_GETSITECEPDATA),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDIGETGUESTOSLISTINFO),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDIGETGUESTOSLISTFINISHED_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDIGUESTINFOCALLBACK_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDISTOPGUESTOSLISTINFO),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDIGETNATIVEPOOLLIST),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDIGETPHYSICALHOSTLIST),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDIGETFOLDERLIST),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDIGETGUESTINFO),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDIGETPROVIDERAVAILABLEREMOTELY),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDIISVALIDCLONEFOLDER),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDICONTROLGUEST),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDICONVERTGUEST),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_VDICHECKCREDENTIALS),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_ISGUESTAGENTALIVE),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_ISGUESTAVAILABLEFORTEMPLATECONVERSION),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_ISGUESTINDB),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_ISGUESTNAMEINUSE),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_ISTEMPLATEINMAINTENANCEMODEBYGUESTID),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_FINDBYGUESTID),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_GETCREATEDGUESTS),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_GETALLINFO),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_GETAGENTVERSION),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_ISANYCLONEINPROGRESS),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_GETTEMPLATEID),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_CLEARGUESTAGENTVERSION),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_DEVICE_STATEUPDATE_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_GETFULLCLIENTSTATE),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_DEVICE_COMMAND),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_DELETE_DEVICE),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_SETGUESTASTEMPLATE_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_SETGUESTASTEMPLATE_RESULT_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_NOTIFYGATEWAYSIPPORTUPDATE_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_GETPERSISTENTUSERS),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_DELETEPERSISTENTUSERS),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_ADDNEW_DEVICE_SETTING),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_GETGUESTSUPDATENEEDED),
    {REMOTESETT_CMD_ISSITEINUSE2, "REMOTESETT_CMD_ISSITEINUSE\n"},
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_GETSHADOWTOKEN),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_SENDDEVICEPOWERCMD),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_UPDATEDEVIDENTINFO_NOTIF),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_CHECKFORNEWSETTINGS),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_SENDDEVICEUNPAIRCMD),
    QZ_SERVER_MESSAGE(REMOTESETT_CMD_UPDATECEPINFO_NOTIF),
};
#undef QZ_SERVER_MESSAGE

// Returns nullptr for a command not in the table.
const char *ServerMessageText(uint16_t command) {
  for (const ServerMessage &message : kServerMessages)
    if (message.command == command) return message.trace;
  return nullptr;
}

}  // namespace

// Runs on the channel's reading thread. Unknown commands and unreadable payloads return false
// before the callback is reached. The payload wait converts the millisecond reply timeout into
// whole seconds.
bool SettingsSession::OnServerMessage(CQzAsyncSocket &channel, const FrameHeader &header) {
  const char *text = ServerMessageText(header.command);
  if (!text) return false;
  LogTrace("%s", text);
  CPropertySetPtr message;
  if (!ReadUnsolicitedPayload(channel, header, kMsgTypeRemoteSettings, header.command, message,
                              kDefaultReplyTimeoutMs / 1000))
    return false;
  // The acquire loads pair with the release stores in SetNotificationCallback.
  NotificationCallback callback = m_notificationCallback.load(std::memory_order_acquire);
  if (callback) {
    // The payload may be empty, so a set is created to carry "AsyncID", the request id from the
    // frame header.
    PropertySets::EnsureSet(message);
    message->SetUInt32("AsyncID", header.requestId);
    callback(channel, header.command, message,
             m_notificationContext.load(std::memory_order_acquire));
  }
  return true;
}

void SettingsSession::SetNotificationCallback(NotificationCallback callback, void *context) {
  // The context is stored before the callback, so a reader that sees the new callback also sees
  // its context.
  m_notificationContext.store(context, std::memory_order_release);
  m_notificationCallback.store(callback, std::memory_order_release);
}

// Skips the request when every add bit is already set and no remove bit is. For example, with
// flags 0x3, adding 0x1 and removing 0x4 sends nothing. Adding 0x4 and removing 0x1 sends the
// request and, on success, gives (0x3|0x4)&~0x1 = 0x6.
bool SettingsSession::ChangeNotifications(uint32_t add, uint32_t remove) {
  if ((m_flagsNotif & add) == add && (m_flagsNotif & remove) == 0) return true;
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("AddNotif", add);
  request->SetUInt32("RemoveNotif", remove);
  CPropertySetPtr reply;
  if (!RunCommand(request, REMOTESETT_CMD_CHANGENOTIF, reply)) return false;
  m_flagsNotif = (m_flagsNotif | add) & ~remove;
  return true;
}

}  // namespace qz::client
