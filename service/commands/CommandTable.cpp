// Which handler serves a catalogue command. Commands not named here keep
// the object exports' table in CommandProcessor.cpp, or are not served.
#include "commands/CommandCall.h"
#include "store/DeviceStore.h"
#include "net/RemoteSettCommands.h"

namespace qzsettd {

bool CommandProcessor::Call::RouteCatalogue(uint16_t command, Handler &handler,
                                            bool &needsLogon) const {
  using namespace qz;
  struct Route {
    uint16_t command;
    Handler handler;
  };
  static const Route kRoutes[] = {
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
      // ObjectQueryCommands.cpp
      {REMOTESETT_CMD_FINDOBJ, &Call::FindObj},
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
      // PubPlacementCommands.cpp
      {REMOTESETT_CMD_LOCKPUBOBJ, &Call::LockPubObj},
      {REMOTESETT_CMD_UNLOCKPUBOBJ, &Call::UnlockPubObj},
      {REMOTESETT_CMD_MOVEPUBOBJ, &Call::MovePubObj},
      {REMOTESETT_CMD_PLACEPUBOBJ, &Call::PlacePubObj},
      {REMOTESETT_CMD_CHECKPUBFOLDER, &Call::CheckPubFolder},
      // DeviceCommands.cpp
      {REMOTESETT_CMD_ADDDEVICE, &Call::AddDevice},
      {REMOTESETT_CMD_ENUMDEVICES, &Call::EnumDevices},
  };

  needsLogon = true;
  // Device forms of the object commands: table 21 with a hardware id.
  uint32_t table = 0;
  if (OptU32("Table", table) && table == kTableDevices && m_request->Find("HWID")) {
    switch (command) {
      case REMOTESETT_CMD_CREATEOBJ:
        handler = &Call::CreateDevice;
        return true;
      case REMOTESETT_CMD_UPDATEOBJ:
        handler = &Call::UpdateDevice;
        return true;
      case REMOTESETT_CMD_FINDOBJ:
        handler = &Call::FindDevice;
        return true;
      default:
        break;
    }
  }
  for (const Route &route : kRoutes) {
    if (route.command == command) {
      handler = route.handler;
      return true;
    }
  }
  return false;
}

}  // namespace qzsettd
