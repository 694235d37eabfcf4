// Start-up, shut-down and the error-code query.
#include <string>

#include "QzVersion.h"
#include "api/ApiSession.h"
#include "api/ConnectFailure.h"
#include "api/ExportGuard.h"
#include "net/SocketRoutines.h"
#include "net/TlsLibrary.h"
#include "platform/Folders.h"
#include "platform/TextConv.h"
#include "support/ImageConv.h"
#include "support/Log.h"
#include "support/LogConfig.h"

namespace qz::api {

namespace {

// The library's own folder: up to, not including, the last separator.
std::string LibraryFolder() {
  const std::string path = ThisModulePath();
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

}  // namespace

int StartLibrary(const std::u16string &appName) {
  PrepareThread();
  ConfigureLogging(appName);
  LogSetEventSource("Corvane Tessaro", "Qz PHP Extension");
  LogMessage(kLogInfo, kLogModuleApi, 1, "Qz Settings Interface %s\n", kVersionText);
  const std::string folder = LibraryFolder();
  if (!LoadTlsLibraries(Utf8ToUtf16(folder))) {
    LogMessage(kLogError, kLogModuleApi, 3, "Failed to Load SSL Libraries from '%s'\n", folder.c_str());
    return 0;
  }
  StartupSockets(false);
  InitTlsLibrary();
  LoadImageConv();  // without the module icons are simply not converted
  return 1;
}

}  // namespace qz::api

extern "C" {

QZSETT_API int Sett_Init(void) {
  return qz::api::RunExport(0, [] { return qz::api::StartLibrary(u"PowerShell"); });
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
