// Every command the service serves and how it runs. A command not named
// here is answered "not served"; one not named in kLogonFree needs a logon.
#include "commands/CommandCall.h"
#include "net/RemoteSettCommands.h"
#include "store/DeviceStore.h"

namespace qzsettd {

namespace {

constexpr uint16_t kLogonFree[] = {qz::REMOTESETT_CMD_LOGON, qz::REMOTESETT_CMD_GETSERVERVERSION};

}  // namespace

const CommandProcessor::Route *CommandProcessor::FindRoute(uint16_t command) {
  using namespace qz;
  static const Route kRoutes[] = {
      // CommandProcessor.cpp
      {REMOTESETT_CMD_LOGON, nullptr, nullptr, &CommandProcessor::Logon},
      {REMOTESETT_CMD_LOGOFF, &Call::Logoff},
      {REMOTESETT_CMD_CHANGENOTIF, &Call::ChangeNotif},
      {REMOTESETT_CMD_GETSERVERVERSION, &Call::ServerVersion},
      // ObjectCommands.cpp (the device forms: DeviceCommands.cpp)
      {REMOTESETT_CMD_CREATEOBJ, &Call::CreateObj, &Call::CreateDevice},
      {REMOTESETT_CMD_UPDATEOBJ, &Call::UpdateObj, &Call::UpdateDevice},
      {REMOTESETT_CMD_DELETEOBJ, &Call::DeleteObj},
      {REMOTESETT_CMD_GETOBJ, &Call::GetObj},
      {REMOTESETT_CMD_GETLOCKOWNER, &Call::GetLockOwner},
      {REMOTESETT_CMD_ISOBJLOCKED, &Call::IsObjLocked},
      {REMOTESETT_CMD_ENUMOBJS, &Call::EnumObjs},
      {REMOTESETT_CMD_UNLOCKOBJ, &Call::UnlockObj},
      {REMOTESETT_CMD_LOCKOBJ, &Call::LockObj},
      {REMOTESETT_CMD_ENUMADMINOBJS, &Call::EnumAdminObjs},
      {REMOTESETT_CMD_GETADMINOBJ, &Call::GetAdminObj},
      {REMOTESETT_CMD_CREATEADMINOBJ, &Call::CreateAdminObj},
      {REMOTESETT_CMD_UPDATEADMINOBJ, &Call::UpdateAdminObj},
      // ValueCommands.cpp, BatchCommands.cpp, TransferCommands.cpp
      {REMOTESETT_CMD_GETGENVALUE, &Call::GetGenValue},
      {REMOTESETT_CMD_GETTABLEDATA, &Call::GetTableData},
      {REMOTESETT_CMD_COMMITUPDATE, &Call::CommitUpdate},
      {REMOTESETT_CMD_IMPORT, &Call::Import},
      {REMOTESETT_CMD_EXPORT, &Call::Export},
      // PubObjectCommands.cpp
      {REMOTESETT_CMD_CREATEPUBOBJ, &Call::CreatePubObj},
      {REMOTESETT_CMD_UPDATEPUBOBJ, &Call::UpdatePubObj},
      {REMOTESETT_CMD_GETPUBOBJ, &Call::GetPubObj},
      {REMOTESETT_CMD_ENUMPUBOBJS, &Call::EnumPubObjs},
      // PubPlacementCommands.cpp
      {REMOTESETT_CMD_LOCKPUBOBJ, &Call::LockPubObj},
      {REMOTESETT_CMD_UNLOCKPUBOBJ, &Call::UnlockPubObj},
      {REMOTESETT_CMD_MOVEPUBOBJ, &Call::MovePubObj},
      {REMOTESETT_CMD_PLACEPUBOBJ, &Call::PlacePubObj},
      {REMOTESETT_CMD_CHECKPUBFOLDER, &Call::CheckPubFolder},
      // IconCommands.cpp
      {REMOTESETT_CMD_FINDICON, &Call::FindIcon},
      {REMOTESETT_CMD_CREATEICON, &Call::CreateIcon},
      {REMOTESETT_CMD_ENUMICONS, &Call::EnumIcons},
      {REMOTESETT_CMD_GETICON, &Call::GetIcon},
      {REMOTESETT_CMD_DELETEICON, &Call::DeleteIcon},
      // ChangeLogCommands.cpp
      {REMOTESETT_CMD_GETCHANGELOG, &Call::GetChangeLog},
      {REMOTESETT_CMD_GETCHANGELOGENTRY, &Call::GetChangeLogEntry},
      {REMOTESETT_CMD_GETTABLECOUNTER, &Call::GetTableCounter},
      {REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS, &Call::EnumObjsWithCounters},
      // MessageCommands.cpp
      {REMOTESETT_CMD_SENDMSG, &Call::SendMsg},
      {REMOTESETT_CMD_GETMESSAGELOG, &Call::GetMessageLog},
      // AdminSessionCommands.cpp
      {REMOTESETT_CMD_GETADMINSESSIONS, &Call::GetAdminSessions},
      // ObjectQueryCommands.cpp (the device form: DeviceCommands.cpp)
      {REMOTESETT_CMD_FINDOBJ, &Call::FindObj, &Call::FindDevice},
      {REMOTESETT_CMD_GETOBJBYNAME, &Call::GetObjByName},
      {REMOTESETT_CMD_SETOBJFLAGS, &Call::SetObjFlags},
      {REMOTESETT_CMD_GETOBJAUDIT, &Call::GetObjAudit},
      {REMOTESETT_CMD_CHANGEPRIORITY, &Call::ChangePriority},
      // SiteObjectCommands.cpp
      {REMOTESETT_CMD_GETSITEOBJ, &Call::GetSiteObj},
      {REMOTESETT_CMD_CREATESITEOBJ, &Call::CreateSiteObj},
      {REMOTESETT_CMD_UPDATESITEOBJ, &Call::UpdateSiteObj},
      {REMOTESETT_CMD_SITEOBJEXISTS, &Call::SiteObjExists},
      {REMOTESETT_CMD_LOCKSITEOBJ, &Call::LockSiteObj},
      {REMOTESETT_CMD_UNLOCKSITEOBJ, &Call::UnlockSiteObj},
      {REMOTESETT_CMD_GETSITEOBJLOCKOWNER, &Call::GetSiteObjLockOwner},
      {REMOTESETT_CMD_ISSITEOBJLOCKED, &Call::IsSiteObjLocked},
      // DeviceCommands.cpp
      {REMOTESETT_CMD_ADDDEVICE, &Call::AddDevice},
      {REMOTESETT_CMD_ENUMDEVICES, &Call::EnumDevices},
  };
  for (const Route &route : kRoutes)
    if (route.command == command) return &route;
  return nullptr;
}

bool CommandProcessor::NeedsLogon(uint16_t command) {
  for (uint16_t free : kLogonFree)
    if (free == command) return false;
  return true;
}

CommandProcessor::Call::Handler CommandProcessor::Call::HandlerFor(const Route &route) const {
  // A device is named by its hardware id: table 21 with a "HWID".
  uint32_t table = 0;
  if (route.deviceForm && OptU32("Table", table) && table == kTableDevices &&
      m_request->Find("HWID"))
    return route.deviceForm;
  return route.handler;
}

}  // namespace qzsettd
