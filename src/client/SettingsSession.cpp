#include "client/SettingsSession.h"

#include <cerrno>

#include "core/PropertySetXml.h"
#include "core/TextConv.h"
#include "net/PropertySetMessages.h"
#include "net/TlsLibrary.h"
#include "platform/Folders.h"
#include "support/Log.h"

namespace qz::client {

using PropertySets::CPropertySet;

const char16_t kNotAuthenticatedText[] =
    u"This session has to be authenticated using REMOTESETT_CMD_LOGON.";

namespace {

constexpr uint16_t kCmdLogon = REMOTESETT_CMD_LOGON;
constexpr uint16_t kCmdLogoff = REMOTESETT_CMD_LOGOFF;

// "host" or "host:port"; a text with more than one colon is taken whole.
bool SplitServer(const std::u16string &server, std::u16string &host, uint32_t &port) {
  host = server;
  port = kDefaultServicePort;
  if (server.empty()) return false;
  const size_t colon = server.rfind(u':');
  if (colon == std::u16string::npos || server.find(u':') != colon) return true;
  host = server.substr(0, colon);
  if (host.empty()) return false;
  const std::u16string digits = server.substr(colon + 1);
  if (digits.empty() || digits.size() > 5) return false;
  uint32_t value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + static_cast<uint32_t>(c - u'0');
  }
  if (value == 0 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

SettingsSession::SettingsSession() { InitTlsLibrary(); }

SettingsSession::~SettingsSession() {
  if (m_sessId != 0) Logoff(0);
  Disconnect(0, false);
}

void SettingsSession::SetLocalError(int32_t code, const std::u16string &msg) {
  m_errorCode = code;
  m_errorRecord = CPropertySet::Create();
  m_errorRecord->SetWString("Msg", msg);
}

void SettingsSession::ClearErrorState() {
  m_errorCode = 0;
  m_errorRecord.reset();
}

void SettingsSession::SetError(const SessionError &error) {
  m_errorCode = error.code;
  m_errorRecord = error.Record();
  LogTrace("%s\n", Utf16ToUtf8(error.message).c_str());
}

bool SettingsSession::ConnectToService(const std::u16string &server) {
  SetLocalError(kErrConnecting, server);
  m_connectingTo = server;
  m_socket.Close();
  std::u16string host;
  uint32_t port = 0;
  if (!SplitServer(server, host, port)) {
    LogTrace("Invalid service address '%s'\n", Utf16ToUtf8(server).c_str());
    SetError(BadAddressError(server));
    return false;
  }
  if (!m_socket.Connect(0, host, port, kConnectTimeoutSeconds, true, false, nullptr, false)) {
    SetError(ConnectError(server, m_socket.ConnectFailure()));
    return false;
  }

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

bool SettingsSession::Logon(uint32_t siteId, uint32_t backupId, uint32_t settingsId,
                            uint32_t flagsNotif, uint32_t connType, uint32_t &reconnection,
                            const std::u16string &user, const std::u16string &password) {
  m_userId = 0;
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("SiteID", siteId);
  request->SetUInt32("BackupID", backupId);
  request->SetUInt32("SettingsID", settingsId);
  request->SetUInt32("SessID", m_sessId);
  request->SetUInt32("FlagsNotif", flagsNotif);
  request->SetUInt32("ConnType", connType);
  request->SetWString("User", user);
  request->SetWString("Pass", password);
  request->SetUInt32("Maj", 15);
  request->SetUInt32("Min", 0);
  request->SetUInt32("Bld", 3839);
  // The short name is what a 16-character NetBIOS buffer can hold.
  request->SetWString("ComputerName", Utf8ToUtf16(ComputerName().substr(0, 15)));
  std::string fqdn = FullyQualifiedComputerName();
  if (fqdn.empty()) LogTrace("Failed to get the fully qualified computer name. Error %d.\n", errno);
  request->SetWString("FQDN", Utf8ToUtf16(fqdn.substr(0, 255)));

  CPropertySetPtr reply;
  uint32_t requestId = 0;
  NetFailure why;
  const bool exchanged =
      SendPropertySet(m_channel, kProtocolType, kCmdLogon, kRequestFlags, request, requestId, &why) &&
      ReceiveReply(m_channel, requestId, kProtocolType, ReplyCommand(kCmdLogon), reply,
                   kDefaultReplyTimeoutMs, &why);
  // A logon cut off by the connection is no refusal: it says so.
  if (!exchanged) SetError(LogonError(m_connectingTo, why));
  m_loggedOn = exchanged && CheckReplyOf(kCmdLogon, reply) ? 1 : 0;

  if (reply) {
    if (m_loggedOn) {
      m_userName = user;
      reply->GetUInt32("UserID", m_userId);
      reply->GetUInt32("SaveSett", m_saveSett);
    }
    reply->GetUInt32("SessID", m_sessId);
    reply->GetUInt32("Reconnection", reconnection);
    std::u16string data;
    if (PropertySets::GetText(reply, "Data", data)) {
      CPropertySetPtr parsed = PropertySets::XmlToPropertySet(data, "RootXML", false);
      if (parsed) m_logonData = parsed;
    }
  }
  m_flagsNotif = flagsNotif;
  return m_loggedOn != 0;
}

bool SettingsSession::Logoff(uint32_t sessId) {
  if (!m_loggedOn) return true;
  if (sessId == 0) sessId = m_sessId;
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("SessID", sessId);
  CPropertySetPtr reply;
  const bool ok = Exchange(request, kCmdLogoff, reply, kLogoffTimeoutMs) && CheckReplyOf(kCmdLogoff, reply);
  if (ok && sessId == m_sessId) m_sessId = 0;
  return ok;
}

void SettingsSession::Disconnect(int stopCode, bool logoffFirst) {
  if (logoffFirst && m_sessId != 0) Logoff(0);
  m_loggedOn = 0;
  m_userName.clear();
  m_userId = 0;
  m_channel.Stop(stopCode != 0);
  m_server.clear();
}

bool SettingsSession::CheckAuthenticated(uint32_t command) {
  if (m_loggedOn) return true;
  switch (static_cast<uint16_t>(command)) {
    case 1:
    case 37:
    case 634:
    case 652:
      return true;
    default:
      SetLocalError(kErrNotAuthenticated, kNotAuthenticatedText);
      return false;
  }
}

bool SettingsSession::CheckReplyStatus(const CPropertySetPtr &reply) {
  CPropertySetPtr result;
  if (!reply || !reply->GetPropertySet("Result", result) || !result) return false;
  uint32_t code = 0;
  if (result->GetType("ErrCode") != PropertySets::PS_TYPE_UINT32 || !result->GetUInt32("ErrCode", code))
    return false;
  m_errorCode = static_cast<int32_t>(code);
  result->GetUInt32("ErrEx", m_errEx);
  CPropertySetPtr info;
  if (result->GetPropertySet("ErrInfo", info)) m_errorRecord = info;
  if (code == 0) return true;
  LogTrace("Remote settings command failed with error: %d.\n", static_cast<int>(code));
  return false;
}

bool SettingsSession::Exchange(const CPropertySetPtr &request, uint16_t command,
                               CPropertySetPtr &reply, int timeoutMs) {
  uint32_t requestId = 0;
  NetFailure why;
  if (SendPropertySet(m_channel, kProtocolType, command, kRequestFlags, request, requestId, &why) &&
      ReceiveReply(m_channel, requestId, kProtocolType, ReplyCommand(command), reply,
                   static_cast<uint32_t>(timeoutMs), &why))
    return true;
  SetError(ExchangeError(m_connectingTo, command, why));
  return false;
}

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

bool SettingsSession::RunCommand(const CPropertySetPtr &request, uint16_t command,
                                 CPropertySetPtr &reply, int timeoutMs) {
  if (!CheckAuthenticated(command)) return false;
  if (!Exchange(request, command, reply, timeoutMs)) return false;
  return CheckReplyOf(command, reply);
}

bool SettingsSession::SendWithoutReply(const CPropertySetPtr &request, uint16_t command) {
  uint32_t requestId = 0;
  NetFailure why;
  if (SendPropertySetUnanswered(m_channel, kProtocolType, command, kRequestFlags, request, requestId, &why))
    return true;
  SetError(ExchangeError(m_connectingTo, command, why));
  return false;
}

std::u16string SettingsSession::PeerAddressText() const { return m_socket.GetPeerAddressText(); }

// ---- notifications -----------------------------------------------------------

namespace {

const char *ServerMessageText(uint16_t command) {
  switch (command) {
    case 23: return "REMOTESETT_CMD_UPDATEOBJ_NOTIF\n";
    case 34: return "REMOTESETT_CMD_APPLYSETTINGS_NOTIF\n";
    case 39: return "REMOTESETT_CMD_SYNC_NOTIF\n";
    case 66: return "REMOTESETT_CMD_MASTERCHANGED_NOTIF\n";
    case 79: return "REMOTESETT_CMD_CLEARSESSIONIDCACHE_NOTIF\n";
    case 119: return "REMOTESETT_CMD_LOGOFFADMIN_NOTIF\n";
    case 120: return "REMOTESETT_CMD_ADMINLOGGEDSESSIONS_NOTIF\n";
    case 123: return "REMOTESETT_CMD_SENDMSG_NOTIF\n";
    case 128: return "REMOTESETT_CMD_ISSITEINUSE\n";
    case 162: return "REMOTESETT_CMD_SENDREMOTEAGENTCMD\n";
    case 163: return "REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY\n";
    case 244: return "REMOTESETT_CMD_GETSITECEPDATA\n";
    case 400: return "REMOTESETT_CMD_VDIGETGUESTOSLISTINFO\n";
    case 404: return "REMOTESETT_CMD_VDIGETGUESTOSLISTFINISHED_NOTIF\n";
    case 407: return "REMOTESETT_CMD_VDIGUESTINFOCALLBACK_NOTIF\n";
    case 408: return "REMOTESETT_CMD_VDISTOPGUESTOSLISTINFO\n";
    case 410: return "REMOTESETT_CMD_VDIGETNATIVEPOOLLIST\n";
    case 412: return "REMOTESETT_CMD_VDIGETPHYSICALHOSTLIST\n";
    case 414: return "REMOTESETT_CMD_VDIGETFOLDERLIST\n";
    case 416: return "REMOTESETT_CMD_VDIGETGUESTINFO\n";
    case 418: return "REMOTESETT_CMD_VDIGETPROVIDERAVAILABLEREMOTELY\n";
    case 420: return "REMOTESETT_CMD_VDIISVALIDCLONEFOLDER\n";
    case 422: return "REMOTESETT_CMD_VDICONTROLGUEST\n";
    case 424: return "REMOTESETT_CMD_VDICONVERTGUEST\n";
    case 426: return "REMOTESETT_CMD_VDICHECKCREDENTIALS\n";
    case 500: return "REMOTESETT_CMD_ISGUESTAGENTALIVE\n";
    case 502: return "REMOTESETT_CMD_ISGUESTAVAILABLEFORTEMPLATECONVERSION\n";
    case 504: return "REMOTESETT_CMD_ISGUESTINDB\n";
    case 506: return "REMOTESETT_CMD_ISGUESTNAMEINUSE\n";
    case 508: return "REMOTESETT_CMD_ISTEMPLATEINMAINTENANCEMODEBYGUESTID\n";
    case 510: return "REMOTESETT_CMD_FINDBYGUESTID\n";
    case 512: return "REMOTESETT_CMD_GETCREATEDGUESTS\n";
    case 514: return "REMOTESETT_CMD_GETALLINFO\n";
    case 518: return "REMOTESETT_CMD_GETAGENTVERSION\n";
    case 520: return "REMOTESETT_CMD_ISANYCLONEINPROGRESS\n";
    case 522: return "REMOTESETT_CMD_GETTEMPLATEID\n";
    case 524: return "REMOTESETT_CMD_CLEARGUESTAGENTVERSION\n";
    case 601: return "REMOTESETT_CMD_DEVICE_STATEUPDATE_NOTIF\n";
    case 602: return "REMOTESETT_CMD_GETFULLCLIENTSTATE\n";
    case 606: return "REMOTESETT_CMD_DEVICE_COMMAND\n";
    case 607: return "REMOTESETT_CMD_DELETE_DEVICE\n";
    case 622: return "REMOTESETT_CMD_SETGUESTASTEMPLATE_NOTIF\n";
    case 623: return "REMOTESETT_CMD_SETGUESTASTEMPLATE_RESULT_NOTIF\n";
    case 626: return "REMOTESETT_CMD_NOTIFYGATEWAYSIPPORTUPDATE_NOTIF\n";
    case 627: return "REMOTESETT_CMD_GETPERSISTENTUSERS\n";
    case 629: return "REMOTESETT_CMD_DELETEPERSISTENTUSERS\n";
    case 636: return "REMOTESETT_CMD_ADDNEW_DEVICE_SETTING\n";
    case 642: return "REMOTESETT_CMD_GETGUESTSUPDATENEEDED\n";
    case 647: return "REMOTESETT_CMD_ISSITEINUSE\n";
    case 654: return "REMOTESETT_CMD_GETSHADOWTOKEN\n";
    case 656: return "REMOTESETT_CMD_SENDDEVICEPOWERCMD\n";
    case 658: return "REMOTESETT_CMD_UPDATEDEVIDENTINFO_NOTIF\n";
    case 661: return "REMOTESETT_CMD_CHECKFORNEWSETTINGS\n";
    case 663: return "REMOTESETT_CMD_SENDDEVICEUNPAIRCMD\n";
    case 675: return "REMOTESETT_CMD_UPDATECEPINFO_NOTIF\n";
    default: return nullptr;
  }
}

}  // namespace

bool SettingsSession::OnServerMessage(CQzAsyncSocket &channel, const FrameHeader &header) {
  const char *text = ServerMessageText(header.command);
  if (!text) return false;
  LogTrace("%s", text);
  CPropertySetPtr message;
  if (!ReadUnsolicitedPayload(channel, header, kProtocolType, header.command, message,
                              kDefaultReplyTimeoutMs / 1000))
    return false;
  NotificationCallback callback = m_notificationCallback.load(std::memory_order_acquire);
  if (callback) {
    PropertySets::EnsureSet(message);
    message->SetUInt32("AsyncID", header.requestId);
    callback(channel, header.command, message, m_notificationContext.load(std::memory_order_acquire));
  }
  return true;
}

void SettingsSession::SetNotificationCallback(NotificationCallback callback, void *context) {
  m_notificationContext.store(context, std::memory_order_release);
  m_notificationCallback.store(callback, std::memory_order_release);
}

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
