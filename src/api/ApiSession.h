// What Sett_Connect hands out: a session plus the caller's notification
// handler and its user data.
#pragma once

#include <atomic>

#include "client/SettingsSession.h"
#include "qzsett.h"

struct ApiSession : qz::client::SettingsSession {
  // Written by Sett_SetNotifyHandler on a caller thread, read on the reading thread.
  std::atomic<SettNotifyHandler> handler{nullptr};
  std::atomic<void *> userData{nullptr};
};

namespace qz::api {

// Runs body and turns any exception into the failure result: nothing may
// cross the C interface.
template <class R, class F>
R Guarded(R failure, F &&body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

template <class F>
void GuardedVoid(F &&body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace qz::api
