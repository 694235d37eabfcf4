// Why the calling thread's last Sett_Connect gave no session. There is no
// session to keep it in, so Sett_GetErrorCode and Sett_GetErrorInfo give it
// for a NULL session, on the thread that called Sett_Connect.
#pragma once

#include <cstdint>

#include "core/PropertySet.h"

namespace qz::api {

void RememberConnectFailure(int32_t code, const PropertySets::CPropertySetPtr &record);
// A successful Sett_Connect leaves nothing to report.
void ForgetConnectFailure();
// False when this thread has no failed connect to report.
bool LastConnectFailure(int32_t &code, PropertySets::CPropertySetPtr &record);

}  // namespace qz::api
