// The frame of every export except Sett_FreeMem: the calling thread is
// prepared and the body runs inside one guard that turns any exception into
// the export's failure result, so nothing crosses the C interface.
#pragma once

#include "api/ApiSession.h"
#include "api/ThreadPrep.h"
#include "client/FrontDoor.h"

namespace qz::api {

template <class R, class F>
R RunExport(R failure, F &&body) noexcept {
  try {
    PrepareThread();
    return body();
  } catch (...) {
    return failure;
  }
}

template <class F>
void RunExportVoid(F &&body) noexcept {
  try {
    PrepareThread();
    body();
  } catch (...) {
  }
}

// The frame of the exports that take a session (all but the two error
// queries and Sett_Disconnect): RunExport under the error-state rule of
// client/FrontDoor.h. A null session gives 0 and records nothing; otherwise
// body(session) gives 1 or 0.
template <class F>
int RunSessionExport(ApiSession *session, F &&body) noexcept {
  return RunExport(0, [&] {
    if (!session) return 0;
    return client::RunSessionCall(*session, [&] { return body(*session) != 0; }) ? 1 : 0;
  });
}

}  // namespace qz::api
