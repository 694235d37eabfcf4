// Start-up, the session's life, its notifications, and failures as Status.
#include <utility>

#include "client/FrontDoor.h"
#include "client/SessionErrors.h"
#include "core/PropertySetXml.h"
#include "cppapi/Internal.h"
#include "qzsett.h"

#ifndef QZSETT_CPP_VERSION
#error "QZSETT_CPP_VERSION comes from the build (project version)"
#endif

namespace qzsett {

// Status.h names every code of qzsett.h, and both are the session's numbers.
#define QZ_SAME_CODE(cpp, c, session) static_assert(cpp == c && cpp == qz::client::session, #cpp)
QZ_SAME_CODE(kErrNotLoggedOn, QZSETT_ERR_NOT_LOGGED_ON, kErrNotAuthenticated);
QZ_SAME_CODE(kErrLocked, QZSETT_ERR_LOCKED, kErrLocked);
QZ_SAME_CODE(kErrConnecting, QZSETT_ERR_CONNECTING, kErrConnecting);
QZ_SAME_CODE(kErrInvalidArgument, QZSETT_ERR_INVALID_ARGUMENT, kErrInvalidParameter);
QZ_SAME_CODE(kErrBadAddress, QZSETT_ERR_BAD_ADDRESS, kErrBadAddress);
QZ_SAME_CODE(kErrNameNotResolved, QZSETT_ERR_NAME_NOT_RESOLVED, kErrNameNotResolved);
QZ_SAME_CODE(kErrConnectRefused, QZSETT_ERR_CONNECT_REFUSED, kErrConnectRefused);
QZ_SAME_CODE(kErrConnectTimeout, QZSETT_ERR_CONNECT_TIMEOUT, kErrConnectTimeout);
QZ_SAME_CODE(kErrConnectFailed, QZSETT_ERR_CONNECT_FAILED, kErrConnectFailed);
QZ_SAME_CODE(kErrTlsTrustFile, QZSETT_ERR_TLS_TRUST_FILE, kErrTlsTrustFile);
QZ_SAME_CODE(kErrTlsNoTrust, QZSETT_ERR_TLS_NO_TRUST, kErrTlsNoTrust);
QZ_SAME_CODE(kErrTlsNotTrusted, QZSETT_ERR_TLS_NOT_TRUSTED, kErrTlsNotTrusted);
QZ_SAME_CODE(kErrTlsPinMismatch, QZSETT_ERR_TLS_PIN_MISMATCH, kErrTlsPinMismatch);
QZ_SAME_CODE(kErrTlsNameMismatch, QZSETT_ERR_TLS_NAME_MISMATCH, kErrTlsNameMismatch);
QZ_SAME_CODE(kErrTlsHandshake, QZSETT_ERR_TLS_HANDSHAKE, kErrTlsHandshake);
QZ_SAME_CODE(kErrConnectionLost, QZSETT_ERR_CONNECTION_LOST, kErrConnectionLost);
QZ_SAME_CODE(kErrReplyTimeout, QZSETT_ERR_REPLY_TIMEOUT, kErrReplyTimeout);
QZ_SAME_CODE(kErrReplyTooLarge, QZSETT_ERR_REPLY_TOO_LARGE, kErrReplyTooLarge);
QZ_SAME_CODE(kErrRequestTooLarge, QZSETT_ERR_REQUEST_TOO_LARGE, kErrRequestTooLarge);
QZ_SAME_CODE(kErrBadReply, QZSETT_ERR_BAD_REPLY, kErrBadReply);
QZ_SAME_CODE(kErrLogonCutOff, QZSETT_ERR_LOGON_CUT_OFF, kErrLogonCutOff);
QZ_SAME_CODE(kErrReadingThread, QZSETT_ERR_READING_THREAD, kErrReadingThread);
QZ_SAME_CODE(kErrBadRequest, QZSETT_ERR_BAD_REQUEST, kErrBadRequest);
QZ_SAME_CODE(kErrIncompleteReply, QZSETT_ERR_INCOMPLETE_REPLY, kErrIncompleteReply);
QZ_SAME_CODE(kErrDeclined, QZSETT_ERR_DECLINED, kErrDeclined);
QZ_SAME_CODE(kErrInternal, QZSETT_ERR_INTERNAL, kErrInternal);
QZ_SAME_CODE(kErrNoImage, QZSETT_ERR_NO_IMAGE, kErrNoImage);
#undef QZ_SAME_CODE

namespace detail {

Status Failure(const SettingsSession &session) {
  const int32_t code = session.ErrorCode();
  std::string message, xml;
  const CPropertySetPtr &record = session.ErrorRecord();
  if (!PropertySets::IsEmpty(record)) {
    std::u16string msg;
    if (PropertySets::GetText(record, "Msg", msg)) message = Utf8(msg);
    try {
      xml = PropertySets::PropertySetToXmlUtf8(record, "RootXML");
    } catch (const CSException &) {
      // a record the XML form cannot carry: the code and message remain
    }
  }
  if (message.empty()) message = "The service answered with error " + std::to_string(code) + ".";
  return Status(code, std::move(message), std::move(xml));
}

Status InternalFailure(const char *what) {
  return Status(kErrInternal, std::string("The library failed inside: ") + (what ? what : "") + ".");
}

}  // namespace detail

using detail::Call;
using detail::Wide;

Status Initialize() {
  try {
    if (qz::client::StartLibrary(u"PowerShell")) return Status();
    return Status(kErrInternal, "The TLS library cannot be loaded.");
  } catch (const std::exception &e) {
    return detail::InternalFailure(e.what());
  }
}

const char *LibraryVersion() { return QZSETT_CPP_VERSION; }

void detail::SessionAccess::Notify(qz::CQzAsyncSocket &, uint16_t command, CPropertySetPtr &message,
                                   void *context) {
  auto *impl = static_cast<Session::Impl *>(context);
  std::shared_ptr<const Session::NotificationHandler> handler;
  {
    std::lock_guard<std::mutex> lock(impl->handlerMutex);
    handler = impl->handler;
  }
  if (!handler || !*handler) return;
  try {
    (*handler)(command, detail::PropertySetAccess::Copy(message));
  } catch (...) {
    // The handler must not throw; the reading thread goes on regardless.
  }
}

Session::Session() : m_impl(std::make_unique<Impl>()) {
  m_impl->session.SetNotificationCallback(detail::SessionAccess::Notify, m_impl.get());
}

Session::~Session() { Disconnect(); }

Status Session::Connect(const std::string &server, const std::string &user, const std::string &password,
                        const LogonOptions &options) {
  if (m_impl->connectedOnce)
    return Status(kErrInvalidArgument, "This session has connected before; connect with a new one.");
  m_impl->connectedOnce = true;
  return Call(*this, [&](SettingsSession &s) {
    qz::client::LogonRequest logon;
    logon.user = Wide(user);
    logon.password = Wide(password);
    logon.siteId = options.siteId;
    logon.backupId = options.backupId;
    logon.settingsId = options.settingsId;
    logon.flagsNotif = options.notifications;
    logon.connType = options.connType;
    return qz::client::OpenSession(s, Wide(server), logon) == qz::client::OpenResult::kOpen;
  });
}

Status Session::Disconnect() {
  return Call(*this, [](SettingsSession &s) { return qz::client::CloseSession(s); });
}

bool Session::IsLoggedOn() const { return m_impl->session.IsLoggedOn(); }
uint32_t Session::UserId() const { return m_impl->session.UserId(); }
uint32_t Session::SessionId() const { return m_impl->session.SessId(); }

PropertySet Session::LogonData() const { return detail::PropertySetAccess::Copy(m_impl->session.LogonData()); }

void Session::SetNotificationHandler(NotificationHandler handler) {
  auto shared = handler ? std::make_shared<const NotificationHandler>(std::move(handler)) : nullptr;
  std::lock_guard<std::mutex> lock(m_impl->handlerMutex);
  m_impl->handler = std::move(shared);
}

}  // namespace qzsett
