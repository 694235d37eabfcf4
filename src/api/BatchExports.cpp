// Update batches, export and import by the service, and the error record.
#include <string>

#include "api/ApiSession.h"
#include "api/ConnectFailure.h"
#include "api/BatchTable.h"
#include "api/TextBuffers.h"
#include "api/ThreadPrep.h"
#include "core/PropertySetXml.h"
#include "core/TextConv.h"

using qz::api::Guarded;
using qz::api::GuardedVoid;
using qz::api::PrepareThread;

namespace {

// The path is in the thread's code page, which is UTF-8 here.
bool PathToWide(const char *path, std::u16string &out) {
  if (!path) return false;
  out = qz::Utf8ToUtf16(path);
  return true;
}

}  // namespace

extern "C" {

QZSETT_API uintptr_t Sett_StartUpdate(void) {
  return Guarded<uintptr_t>(0, [] {
    PrepareThread();
    return static_cast<uintptr_t>(qz::api::OpenNewBatch());
  });
}

QZSETT_API void Sett_AddToUpdateInt(uint32_t handle, uint32_t table, const char *key,
                                    uint32_t defaultValue, uint32_t value, uint32_t site) {
  GuardedVoid([&] {
    PrepareThread();
    auto open = qz::api::FindBatch(handle);
    if (!open) return;
    std::lock_guard<std::mutex> guard(open->lock);
    open->batch.AddIntJob(table, key, defaultValue, value, site, 0);
  });
}

QZSETT_API void Sett_AddToUpdateStr(uint32_t handle, uint32_t table, const char *key,
                                    const char *defaultValue, const char *value, uint32_t site) {
  GuardedVoid([&] {
    PrepareThread();
    auto open = qz::api::FindBatch(handle);
    if (!open) return;
    std::u16string def, val;
    if (!qz::api::Utf8ToWide(defaultValue, def) || !qz::api::Utf8ToWide(value, val)) return;
    std::lock_guard<std::mutex> guard(open->lock);
    open->batch.AddTextJob(table, key, def, val, site, 0);
  });
}

QZSETT_API int Sett_CommitUpdate(ApiSession *session, uint32_t *handle) {
  return Guarded(0, [&] {
    PrepareThread();
    if (!handle) return 0;
    auto open = qz::api::TakeBatch(*handle);
    *handle = 0;
    if (!session || !open) return 0;
    std::lock_guard<std::mutex> guard(open->lock);
    return session->CommitUpdate(open->batch) ? 1 : 0;
  });
}

QZSETT_API void Sett_DisposeUpdate(uint32_t *handle) {
  GuardedVoid([&] {
    PrepareThread();
    if (!handle || *handle == 0) return;
    qz::api::TakeBatch(*handle);
    *handle = 0;
  });
}

QZSETT_API int Sett_Export(ApiSession *session, const char *path) {
  return Guarded(0, [&] {
    PrepareThread();
    std::u16string wide;
    if (!session || !PathToWide(path, wide)) return 0;
    return session->Export(wide) ? 1 : 0;
  });
}

QZSETT_API int Sett_Import(ApiSession *session, const char *path) {
  return Guarded(0, [&] {
    PrepareThread();
    std::u16string wide;
    if (!session || !PathToWide(path, wide)) return 0;
    return session->Import(wide) ? 1 : 0;
  });
}

QZSETT_API int Sett_GetErrorInfo(ApiSession *session, char **xml) {
  return Guarded(0, [&] {
    PrepareThread();
    if (!xml) return 0;
    PropertySets::CPropertySetPtr record;
    if (session) {
      record = session->ErrorRecord();
    } else {
      // The record of this thread's last failed Sett_Connect, when there is one.
      int32_t code = 0;
      if (!qz::api::LastConnectFailure(code, record)) return 0;
    }
    std::u16string text;
    try {
      text = PropertySets::PropertySetToXml(record, "RootXML");
    } catch (const CSException &) {
      text.clear();  // the record cannot be written: hand out an empty text
    }
    return qz::api::WideToUtf8Buffer(text, xml) ? 1 : 0;
  });
}

}  // extern "C"
