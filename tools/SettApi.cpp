/*
 * Builds, once, the table of library entry points that commands call through, and reports one that
 * is missing. Each QZCTL_EXPORT_ macro supplies the matching function, or a null pointer when this
 * build lacks it. Api() fills the struct on first use and hands back the same instance on every
 * later call. Require() is the check that QZCTL_REQUIRE runs before a command touches an export.
 */
#include "SettApi.h"

#include <cstdio>

#include "AvailableExports.h"
#include "ExitCodes.h"

namespace qzctl {

const SettApi &Api() {
  // This is a function-local static, so it is initialised once, on first use, in a thread-safe
  // way. The initialiser list is positional and must stay in the same order as SettApi's members.
  static const SettApi api{
      QZCTL_EXPORT_Sett_Init,
      QZCTL_EXPORT_Sett_Shutdown,
      QZCTL_EXPORT_Sett_FreeMem,
      QZCTL_EXPORT_Sett_GetErrorCode,
      QZCTL_EXPORT_Sett_Connect,
      QZCTL_EXPORT_Sett_Disconnect,
      QZCTL_EXPORT_Sett_SetNotifyHandler,
      QZCTL_EXPORT_Sett_GetObj,
      QZCTL_EXPORT_Sett_GetPubObj,
      QZCTL_EXPORT_Sett_GetAdminObj,
      QZCTL_EXPORT_Sett_CreateObj,
      QZCTL_EXPORT_Sett_UpdateObj,
      QZCTL_EXPORT_Sett_DeleteObj,
      QZCTL_EXPORT_Sett_CreatePubObj,
      QZCTL_EXPORT_Sett_CreateAdminObj,
      QZCTL_EXPORT_Sett_UpdateAdminObj,
      QZCTL_EXPORT_Sett_LockObj,
      QZCTL_EXPORT_Sett_UnlockObj,
      QZCTL_EXPORT_Sett_IsObjLocked,
      QZCTL_EXPORT_Sett_GetLockOwner,
      QZCTL_EXPORT_Sett_EnumObjs,
      QZCTL_EXPORT_Sett_EnumPubObjs,
      QZCTL_EXPORT_Sett_EnumAdminObjs,
      QZCTL_EXPORT_Sett_EnumIcons,
      QZCTL_EXPORT_Sett_GetIcon,
      QZCTL_EXPORT_Sett_CreateIcon,
      QZCTL_EXPORT_Sett_DeleteIcon,
      QZCTL_EXPORT_Sett_IsIconAlreadyThere,
      QZCTL_EXPORT_Sett_GetTableData,
      QZCTL_EXPORT_Sett_GetGenValue,
      QZCTL_EXPORT_Sett_GetDBServer,
      QZCTL_EXPORT_Sett_StartUpdate,
      QZCTL_EXPORT_Sett_AddToUpdateInt,
      QZCTL_EXPORT_Sett_AddToUpdateStr,
      QZCTL_EXPORT_Sett_CommitUpdate,
      QZCTL_EXPORT_Sett_DisposeUpdate,
      QZCTL_EXPORT_Sett_Export,
      QZCTL_EXPORT_Sett_Import,
      QZCTL_EXPORT_Sett_GetErrorInfo,
      QZCTL_EXPORT_Sett_GetDefault,
      QZCTL_EXPORT_Sett_GetPubDefault,
      QZCTL_EXPORT_Sett_GetAdminDefault,
  };
  return api;
}

bool Require(const void *fn, const char *name) {
  if (fn) return true;
  // Only the message is printed here. Choosing the exit status is left to the caller, as
  // QZCTL_REQUIRE does with kExitUnavailable.
  std::fprintf(stderr, "qzsettctl: %s is not available in this build\n", name);
  return false;
}

}  // namespace qzctl
