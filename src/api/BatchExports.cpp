// Update batches, export and import by the service, and the error record.
#include <string>

#include "api/ApiSession.h"
#include "api/ConnectFailure.h"
#include "api/BatchTable.h"
#include "api/Buffers.h"
#include "api/ExportGuard.h"
#include "core/CSException.h"
#include "platform/TextConv.h"

using qz::api::RejectNullArgument;
using qz::api::RunExport;
using qz::api::RunExportVoid;
using qz::api::RunSessionExport;

namespace {

// The path is in the thread's code page, which is UTF-8 here.
std::u16string PathToWide(const char *path) { return qz::Utf8ToUtf16(path); }

}  // namespace

extern "C" {

QZSETT_API uintptr_t Sett_StartUpdate(void) {
  return RunExport<uintptr_t>(0, [] { return static_cast<uintptr_t>(qz::api::OpenNewBatch()); });
}

QZSETT_API void Sett_AddToUpdateInt(uint32_t handle, uint32_t table, const char *key,
                                    uint32_t defaultValue, uint32_t value, uint32_t site) {
  RunExportVoid([&] {
    auto open = qz::api::FindBatch(handle);
    if (!open) return;
    std::lock_guard<std::mutex> guard(open->lock);
    open->batch.AddIntJob(table, key, defaultValue, value, site, 0);
  });
}

QZSETT_API void Sett_AddToUpdateStr(uint32_t handle, uint32_t table, const char *key,
                                    const char *defaultValue, const char *value, uint32_t site) {
  RunExportVoid([&] {
    auto open = qz::api::FindBatch(handle);
    if (!open) return;
    std::u16string def, val;
    if (!qz::api::Utf8ToWide(defaultValue, def) || !qz::api::Utf8ToWide(value, val)) return;
    std::lock_guard<std::mutex> guard(open->lock);
    open->batch.AddTextJob(table, key, def, val, site, 0);
  });
}

QZSETT_API int Sett_CommitUpdate(ApiSession *session, uint32_t *handle) {
  // The batch ends here even without a session to commit it in.
  if (!session) {
    return RunExport(0, [&] {
      if (handle) {
        qz::api::TakeBatch(*handle);
        *handle = 0;
      }
      return 0;
    });
  }
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!handle) return RejectNullArgument(s, "handle");
    auto open = qz::api::TakeBatch(*handle);
    *handle = 0;
    if (!open) {
      s.SetLocalError(qz::client::kErrInvalidArgument,
                      u"Invalid argument: handle is no open batch.");
      return 0;
    }
    std::lock_guard<std::mutex> guard(open->lock);
    return s.CommitUpdate(open->batch) ? 1 : 0;
  });
}

QZSETT_API void Sett_DisposeUpdate(uint32_t *handle) {
  RunExportVoid([&] {
    if (!handle || *handle == 0) return;
    qz::api::TakeBatch(*handle);
    *handle = 0;
  });
}

QZSETT_API int Sett_Export(ApiSession *session, const char *path) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!path) return RejectNullArgument(s, "path");
    return s.Export(PathToWide(path)) ? 1 : 0;
  });
}

QZSETT_API int Sett_Import(ApiSession *session, const char *path) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!path) return RejectNullArgument(s, "path");
    return s.Import(PathToWide(path)) ? 1 : 0;
  });
}

QZSETT_API int Sett_GetErrorInfo(ApiSession *session, char **xml) {
  return RunExport(0, [&] {
    // A null xml records nothing: that would replace the record asked for.
    if (!xml) return 0;
    PropertySets::CPropertySetPtr record;
    if (session) {
      record = session->ErrorRecord();
    } else {
      // The record of this thread's last failed Sett_Connect, when there is one.
      int32_t code = 0;
      if (!qz::api::LastConnectFailure(code, record)) return 0;
    }
    try {
      return qz::api::SetToXmlBuffer(record, xml) ? 1 : 0;
    } catch (const CSException &) {
      // The record cannot be written: hand out an empty text.
      return qz::api::WideToUtf8Buffer(u"", xml) ? 1 : 0;
    }
  });
}

}  // extern "C"
