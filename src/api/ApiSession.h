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

// A required pointer argument was null: the session records
// ERROR_INVALID_PARAMETER with a record naming the argument, so the error
// calls do not report an earlier call's failure. Gives 0, the failure result.
int RejectNullArgument(ApiSession &session, const char *argument);

}  // namespace qz::api
