/*
 * Records on the session an invalid-argument error naming the null argument, then gives 0.
 */
#include "api/ApiSession.h"

#include "platform/TextConv.h"

namespace qz::api {

int RejectNullArgument(ApiSession &session, const char *argument) {
  session.SetLocalError(client::kErrInvalidArgument,
                        u"Invalid argument: " + Utf8ToUtf16(argument) + u" is NULL.");
  return 0;
}

}  // namespace qz::api
