// Start-up, shut-down and the error-code query.
#include "api/ApiSession.h"
#include "api/ConnectFailure.h"
#include "api/ExportGuard.h"
#include "client/FrontDoor.h"
#include "support/Log.h"

extern "C" {

QZSETT_API int Sett_Init(void) {
  return qz::api::RunExport(0, [] { return qz::client::StartLibrary(u"PowerShell") ? 1 : 0; });
}

QZSETT_API int Sett_Shutdown(void) {
  return qz::api::RunExport(0, [] {
    qz::LogMessage(qz::kLogInfo, qz::kLogModuleApi, 2, "Shutting Down Qz PHP Extension\n");
    return 1;
  });
}

QZSETT_API int Sett_GetErrorCode(ApiSession *session, int *code) {
  return qz::api::RunExport(0, [&] {
    if (!code) return 0;
    if (!session) {
      // The cause of this thread's last failed Sett_Connect, when there is one.
      int32_t failure = 0;
      PropertySets::CPropertySetPtr record;
      if (!qz::api::LastConnectFailure(failure, record)) return 0;
      *code = failure;
      return 1;
    }
    *code = session->ErrorCode();
    return 1;
  });
}

}  // extern "C"
