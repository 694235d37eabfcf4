// Start-up, the session's life, its notifications, and failures as Status.
#include <utility>

#include "QzVersion.h"
#include "client/FrontDoor.h"
#include "client/SessionErrors.h"
#include "core/PropertySetXml.h"
#include "cppapi/Internal.h"

namespace qzsett {

namespace detail {

Status Failure(const SettingsSession &session) {
  const int32_t code = session.ErrorCode();
  std::string message, xml;
  const CPropertySetPtr &record = session.ErrorRecord();
  if (!PropertySets::IsEmpty(record)) {
    std::u16string msg;
    if (PropertySets::GetText(record, "Msg", msg)) message = Utf8(msg);
    try {
      xml = PropertySets::PropertySetToXmlUtf8(record, kRootXml);
    } catch (const CSException &) {
      // a record the XML form cannot carry: the code and message remain
    }
  }
  if (message.empty()) message = "The service answered with error " + std::to_string(code) + ".";
  return Status(code, std::move(message), std::move(xml));
}

Status InternalFailure(const char *what) {
  return Status(kErrInternal,
                std::string("The library failed inside: ") + (what ? what : "") + ".");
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

const char *LibraryVersion() { return qz::kVersion; }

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

Status Session::Connect(const std::string &server, const std::string &user,
                        const std::string &password, const LogonOptions &options) {
  if (m_impl->connectedOnce)
    return Status(kErrInvalidArgument,
                  "This session has connected before; connect with a new one.");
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

PropertySet Session::LogonData() const {
  return detail::PropertySetAccess::Copy(m_impl->session.LogonData());
}

void Session::SetNotificationHandler(NotificationHandler handler) {
  auto shared = handler ? std::make_shared<const NotificationHandler>(std::move(handler)) : nullptr;
  std::lock_guard<std::mutex> lock(m_impl->handlerMutex);
  m_impl->handler = std::move(shared);
}

}  // namespace qzsett
