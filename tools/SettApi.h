// The library's exports as qzsettctl calls them. An export that this build of
// the library does not offer is a null pointer here; commands check with
// Require() and fail cleanly instead of the tool failing to link.
#pragma once

#include <qzsett.h>

namespace qzctl {

struct SettApi {
  decltype(&Sett_Init) Init;
  decltype(&Sett_Shutdown) Shutdown;
  decltype(&Sett_FreeMem) FreeMem;
  decltype(&Sett_GetErrorCode) GetErrorCode;
  decltype(&Sett_Connect) Connect;
  decltype(&Sett_Disconnect) Disconnect;
  decltype(&Sett_SetNotifyHandler) SetNotifyHandler;
  decltype(&Sett_GetObj) GetObj;
  decltype(&Sett_GetPubObj) GetPubObj;
  decltype(&Sett_GetAdminObj) GetAdminObj;
  decltype(&Sett_CreateObj) CreateObj;
  decltype(&Sett_UpdateObj) UpdateObj;
  decltype(&Sett_DeleteObj) DeleteObj;
  decltype(&Sett_CreatePubObj) CreatePubObj;
  decltype(&Sett_CreateAdminObj) CreateAdminObj;
  decltype(&Sett_UpdateAdminObj) UpdateAdminObj;
  decltype(&Sett_LockObj) LockObj;
  decltype(&Sett_UnlockObj) UnlockObj;
  decltype(&Sett_IsObjLocked) IsObjLocked;
  decltype(&Sett_GetLockOwner) GetLockOwner;
  decltype(&Sett_EnumObjs) EnumObjs;
  decltype(&Sett_EnumPubObjs) EnumPubObjs;
  decltype(&Sett_EnumAdminObjs) EnumAdminObjs;
  decltype(&Sett_EnumIcons) EnumIcons;
  decltype(&Sett_GetIcon) GetIcon;
  decltype(&Sett_CreateIcon) CreateIcon;
  decltype(&Sett_DeleteIcon) DeleteIcon;
  decltype(&Sett_IsIconAlreadyThere) IsIconAlreadyThere;
  decltype(&Sett_GetTableData) GetTableData;
  decltype(&Sett_GetGenValue) GetGenValue;
  decltype(&Sett_GetDBServer) GetDBServer;
  decltype(&Sett_StartUpdate) StartUpdate;
  decltype(&Sett_AddToUpdateInt) AddToUpdateInt;
  decltype(&Sett_AddToUpdateStr) AddToUpdateStr;
  decltype(&Sett_CommitUpdate) CommitUpdate;
  decltype(&Sett_DisposeUpdate) DisposeUpdate;
  decltype(&Sett_Export) Export;
  decltype(&Sett_Import) Import;
  decltype(&Sett_GetErrorInfo) GetErrorInfo;
  decltype(&Sett_GetDefault) GetDefault;
  decltype(&Sett_GetPubDefault) GetPubDefault;
  decltype(&Sett_GetAdminDefault) GetAdminDefault;
};

const SettApi &Api();

// True when fn is present; otherwise prints
// "qzsettctl: <name> is not available in this build" and gives false.
bool Require(const void *fn, const char *name);

}  // namespace qzctl

// Checks one export and leaves the command with kExitUnavailable when absent.
#define QZCTL_REQUIRE(member)                                                     \
  do {                                                                            \
    if (!::qzctl::Require(reinterpret_cast<const void *>(::qzctl::Api().member), \
                          "Sett_" #member))                                       \
      return ::qzctl::kExitUnavailable;                                           \
  } while (0)
