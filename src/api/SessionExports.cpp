// Sett_Connect, Sett_Disconnect and the notification handler.
#include <memory>

#include "api/ApiSession.h"
#include "api/Buffers.h"
#include "api/ConnectFailure.h"
#include "api/ExportGuard.h"
#include "client/FrontDoor.h"
#include "qzsett/Codes.h"

namespace {

using qz::api::RunExport;
using qz::api::RunSessionExport;

// Passes object changes of the configuration database to the caller's handler.
void ForwardNotification(qz::CQzAsyncSocket &, uint16_t command,
                         PropertySets::CPropertySetPtr &message, void *context) {
  // context is the session pointer registered by Sett_SetNotifyHandler; a null context or an empty
  // message is dropped.
  auto *session = static_cast<ApiSession *>(context);
  if (!session || !message) return;
  uint32_t dbInst = 0;
  message->GetUInt32("DBInst", dbInst);
  // Only update notifications with DBInst 1 reach the handler; a message without DBInst reads as 0
  // and is dropped.
  if (dbInst != 1 || command != qz::REMOTESETT_CMD_UPDATEOBJ_NOTIF) return;
  // A key missing from the message leaves its value at 0.
  uint32_t action = 0, siteId = 0, table = 0, id = 0;
  message->GetUInt32("Action", action);
  message->GetUInt32("SiteID", siteId);
  message->GetUInt32("Table", table);
  message->GetUInt32("ID", id);
  // The acquire loads pair with the release stores in Sett_SetNotifyHandler, which store userData
  // before handler, so a newly seen handler comes with its userData.
  SettNotifyHandler handler = session->handler.load(std::memory_order_acquire);
  if (handler)
    handler(session->userData.load(std::memory_order_acquire), action, siteId, table, id);
}

}  // namespace

extern "C" {

QZSETT_API ApiSession *Sett_Connect(const char *user, const char *password, const char *server,
                                    int *error) {
  return RunExport<ApiSession *>(nullptr, [&]() -> ApiSession * {
    // Cleared first, so a successful connect leaves no earlier failure for Sett_GetErrorCode to
    // report.
    qz::api::ForgetConnectFailure();
    qz::client::LogonRequest logon;
    std::u16string wideServer;
    if (!qz::api::Utf8ToWide(user, logon.user) || !qz::api::Utf8ToWide(password, logon.password) ||
        !qz::api::Utf8ToWide(server, wideServer)) {
      // Bad text ends the call before any session exists, so no failure is remembered and a
      // NULL-session error query then returns 0.
      if (error) *error = qzsett::kConnectBadText;
      return nullptr;
    }
    auto session = std::make_unique<ApiSession>();
    switch (qz::client::OpenSession(*session, wideServer, logon)) {
      case qz::client::OpenResult::kOpen:
        // release hands ownership to the caller; on every other path the unique_ptr destroys the
        // session when the lambda returns.
        return session.release();
      case qz::client::OpenResult::kConnectFailed:
        if (error) *error = qzsett::kConnectNoConnection;
        break;
      case qz::client::OpenResult::kLogonFailed:
        if (error) *error = qzsett::kConnectLogonFailed;
        break;
    }
    // The cause is named and copied into the thread's record while the session still exists.
    session->NameFailure();
    qz::api::RememberConnectFailure(session->ErrorCode(), session->ErrorRecord());
    return nullptr;
  });
}

QZSETT_API int Sett_Disconnect(ApiSession *session) {
  return RunExport(1, [&] {
    if (!session) return 0;
    // Refused inside the session's own notification handler: the session
    // stays as it was, with the refusal as its error state.
    session->ClearErrorState();
    if (!qz::client::CloseSession(*session)) return 0;
    // Deleted only after CloseSession succeeds; a refused session stays valid for further calls.
    delete session;
    return 1;
  });
}

QZSETT_API int Sett_SetNotifyHandler(ApiSession *session, SettNotifyHandler handler,
                                     void *userData) {
  return RunSessionExport(session, [&](ApiSession &s) {
    s.userData.store(userData, std::memory_order_release);
    s.handler.store(handler, std::memory_order_release);
    // userData and handler are stored before the callback is set, so the first forwarded
    // notification already sees both.
    s.SetNotificationCallback(ForwardNotification, &s);
    return 1;
  });
}

}  // extern "C"
