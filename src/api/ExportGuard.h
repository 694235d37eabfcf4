// The frame of every export except Sett_FreeMem: the calling thread is
// prepared and the body runs inside one guard that turns any exception into
// the export's failure result, so nothing crosses the C interface.
#pragma once

#include "api/ThreadPrep.h"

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

}  // namespace qz::api
