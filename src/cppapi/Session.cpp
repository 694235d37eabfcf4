// Start-up, the session's life, its notifications, and failures as Status.
#include <utility>

#include "client/SessionErrors.h"
#include "core/PropertySetXml.h"
#include "cppapi/Internal.h"
#include "net/TlsLibrary.h"
#include "support/Log.h"
#include "support/LogConfig.h"

#ifndef QZSETT_CPP_VERSION
#error "QZSETT_CPP_VERSION comes from the build (project version)"
#endif

namespace qzsett {

// Status.h names some of the session's codes again: they must stay the same numbers.
static_assert(kErrNotLoggedOn == qz::client::kErrNotAuthenticated && kErrLocked == qz::client::kErrLocked &&
              kErrConnecting == qz::client::kErrConnecting &&
              kErrInvalidArgument == qz::client::kErrInvalidParameter &&
              kErrConnectionLost == qz::client::kErrConnectionLost &&
              kErrReplyTimeout == qz::client::kErrReplyTimeout &&
              kErrIncompleteReply == qz::client::kErrIncompleteReply);

namespace detail {

Status Failure(const SettingsSession &session) {
  const int32_t code = session.ErrorCode();
  if (code == 0) {
    // A failed send or wait leaves the error state alone, and it was clear.
    return Status(kErrNoAnswer, "No answer from the service: the connection is lost or the reply did not come in time.");
  }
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
    qz::ConfigureLogging(u"PowerShell");
    qz::LogMessage(qz::kLogInfo, qz::kLogModuleApi, 1, "Qz Settings C++ Interface %s\n", QZSETT_CPP_VERSION);
    qz::InitTlsLibrary();
    return Status();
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

Status Session::Connect(const std::string &server, const std::string &user, const std::string &password) {
  if (m_impl->connectedOnce)
    return Status(kErrInvalidArgument, "This session has connected before; connect with a new one.");
  m_impl->connectedOnce = true;
  return Call(*this, [&](SettingsSession &s) {
    // A failed connect leaves its cause (refused, not resolved, TLS trust...) in the session.
    if (!s.ConnectToService(Wide(server))) return false;
    uint32_t reconnection = 0;
    if (s.Logon(1, 1, 0, 1, 2, reconnection, Wide(user), Wide(password))) return true;
    // The channel stops; the failure's reason stays.
    s.Disconnect(0, false);
    return false;
  });
}

void Session::Disconnect() {
  try {
    m_impl->session.Logoff(0);
    m_impl->session.Disconnect(0, false);
  } catch (...) {
    // nothing may leave: this also runs in the destructor
  }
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
