// Sett_Connect, Sett_Disconnect and the notification handler.
#include <memory>

#include "api/ApiSession.h"
#include "api/Buffers.h"
#include "api/ConnectFailure.h"
#include "api/ExportGuard.h"
#include "platform/TextConv.h"
#include "support/Log.h"

namespace {

using qz::api::RunExport;

// Passes object changes of the configuration database to the caller's handler.
void ForwardNotification(qz::CQzAsyncSocket &, uint16_t command, PropertySets::CPropertySetPtr &message,
                         void *context) {
  auto *session = static_cast<ApiSession *>(context);
  if (!session || !message) return;
  uint32_t dbInst = 0;
  message->GetUInt32("DBInst", dbInst);
  if (dbInst != 1 || command != qz::REMOTESETT_CMD_UPDATEOBJ_NOTIF) return;
  uint32_t action = 0, siteId = 0, table = 0, id = 0;
  message->GetUInt32("Action", action);
  message->GetUInt32("SiteID", siteId);
  message->GetUInt32("Table", table);
  message->GetUInt32("ID", id);
  SettNotifyHandler handler = session->handler.load(std::memory_order_acquire);
  if (handler) handler(session->userData.load(std::memory_order_acquire), action, siteId, table, id);
}

}  // namespace

extern "C" {

QZSETT_API ApiSession *Sett_Connect(const char *user, const char *password, const char *server,
                                    int *error) {
  return RunExport<ApiSession *>(nullptr, [&]() -> ApiSession * {
    qz::api::ForgetConnectFailure();
    std::u16string wideUser, widePassword, wideServer;
    if (!qz::api::Utf8ToWide(user, wideUser) || !qz::api::Utf8ToWide(password, widePassword) ||
        !qz::api::Utf8ToWide(server, wideServer)) {
      if (error) *error = -1;
      return nullptr;
    }
    auto session = std::make_unique<ApiSession>();
    if (!session->ConnectToService(wideServer)) {
      qz::LogMessage(qz::kLogError, qz::kLogModuleApi, 5, "Failed to Connect to 127.0.0.1\n");
      qz::api::RememberConnectFailure(session->ErrorCode(), session->ErrorRecord());
      if (error) *error = 1;
      return nullptr;
    }
    uint32_t reconnection = 0;
    const std::string userText = qz::Utf16ToUtf8(wideUser);
    if (!session->Logon(1, 1, 0, 1, 2, reconnection, wideUser, widePassword)) {
      qz::LogMessage(qz::kLogError, qz::kLogModuleApi, 6, "Failed to Logon with User %s\n", userText.c_str());
      qz::api::RememberConnectFailure(session->ErrorCode(), session->ErrorRecord());
      if (error) *error = 2;
      return nullptr;
    }
    qz::LogMessage(qz::kLogError, qz::kLogModuleApi, 4, "User %s Successfully connected\n", userText.c_str());
    qz::api::ForgetConnectFailure();
    return session.release();
  });
}

QZSETT_API int Sett_Disconnect(ApiSession *session) {
  return RunExport(1, [&] {
    if (!session) return 0;
    // Freeing the session under its own reading thread (from inside the
    // notification handler) would pull the channel away from the code that
    // runs it: refused, the session stays as it was.
    if (session->Channel().OnReadingThread()) {
      session->SetError(qz::client::DisconnectOnReadingThreadError());
      return 0;
    }
    session->Logoff(0);
    session->Disconnect(0, false);
    delete session;
    return 1;
  });
}

QZSETT_API int Sett_SetNotifyHandler(ApiSession *session, SettNotifyHandler handler, void *userData) {
  return RunExport(1, [&] {
    if (!session) return 0;
    session->userData.store(userData, std::memory_order_release);
    session->handler.store(handler, std::memory_order_release);
    session->SetNotificationCallback(ForwardNotification, session);
    return 1;
  });
}

}  // extern "C"
