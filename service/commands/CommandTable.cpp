// Every command the service serves, the right it needs and how it runs. A
// command not named here is answered "not served"; one not named in
// kLogonFree needs a logon. README lists the needs as a table: keep both
// in step.
#include <algorithm>
#include <iterator>

#include "commands/CommandCall.h"
#include "net/RemoteSettCommands.h"
#include "store/DeviceStore.h"

namespace qzsettd {

namespace {

// NeedsLogon scans only this list, so both commands get through before a logon. A command listed
// here still needs a row in FindRoute's table to be served, and GETSERVERVERSION is also in
// kOnlyReading, so before a logon it runs on a reading connection.
constexpr uint16_t kLogonFree[] = {qz::REMOTESETT_CMD_LOGON, qz::REMOTESETT_CMD_GETSERVERVERSION};

// Commands that change nothing in the store (unless they ask for a lock):
// they run on reading connections beside the writer. A command not named
// here writes; a new one is correct before it is fast.
constexpr uint16_t kOnlyReading[] = {
    qz::REMOTESETT_CMD_GETSERVERVERSION,
    qz::REMOTESETT_CMD_CHANGENOTIF,
    qz::REMOTESETT_CMD_GETOBJ,
    qz::REMOTESETT_CMD_GETADMINOBJ,
    qz::REMOTESETT_CMD_GETPUBOBJ,
    qz::REMOTESETT_CMD_GETOBJBYNAME,
    qz::REMOTESETT_CMD_GETSITEOBJ,
    qz::REMOTESETT_CMD_ISOBJLOCKED,
    qz::REMOTESETT_CMD_GETLOCKOWNER,
    qz::REMOTESETT_CMD_ENUMOBJS,
    qz::REMOTESETT_CMD_ENUMADMINOBJS,
    qz::REMOTESETT_CMD_ENUMPUBOBJS,
    qz::REMOTESETT_CMD_ENUMICONS,
    qz::REMOTESETT_CMD_GETICON,
    qz::REMOTESETT_CMD_FINDICON,
    qz::REMOTESETT_CMD_GETTABLEDATA,
    qz::REMOTESETT_CMD_GETGENVALUE,
    qz::REMOTESETT_CMD_EXPORT,
    qz::REMOTESETT_CMD_GETCHANGELOG,
    qz::REMOTESETT_CMD_GETCHANGELOGENTRY,
    qz::REMOTESETT_CMD_GETTABLECOUNTER,
    qz::REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS,
    qz::REMOTESETT_CMD_GETMESSAGELOG,
    qz::REMOTESETT_CMD_GETADMINSESSIONS,
    qz::REMOTESETT_CMD_FINDOBJ,
    qz::REMOTESETT_CMD_GETOBJAUDIT,
    qz::REMOTESETT_CMD_SITEOBJEXISTS,
    qz::REMOTESETT_CMD_GETSITEOBJLOCKOWNER,
    qz::REMOTESETT_CMD_ISSITEOBJLOCKED,
    qz::REMOTESETT_CMD_CHECKPUBFOLDER,
    qz::REMOTESETT_CMD_ENUMDEVICES,
    qz::REMOTESETT_CMD_RESOLVEACCOUNT,
    qz::REMOTESETT_CMD_GETUSERPROP,
    qz::REMOTESETT_CMD_GETTEXT94,
    qz::REMOTESETT_CMD_GETCOUNT132,
    qz::REMOTESETT_CMD_GETCOUNT246,
    qz::REMOTESETT_CMD_CHECKFILES,
    qz::REMOTESETT_CMD_OBJCMD100,
    qz::REMOTESETT_CMD_ISSITEINUSE,
    qz::REMOTESETT_CMD_SITECMD130,
    qz::REMOTESETT_CMD_VDIGETNATIVEPOOLLIST,
    qz::REMOTESETT_CMD_VDIGETPHYSICALHOSTLIST,
    qz::REMOTESETT_CMD_ISGUESTINDB,
    qz::REMOTESETT_CMD_ISGUESTNAMEINUSE,
    qz::REMOTESETT_CMD_GETALLINFO,
    qz::REMOTESETT_CMD_GETPERSISTENTUSERS,
};

// A batch of more entries than this is a long write.
constexpr size_t kLongBatchEntries = 256;

}  // namespace

// Looks up the route by a linear scan of a function-local static table. The table is built once on
// the first call, and C++ makes that initialization thread-safe. The pointer returned refers to
// static storage, so it stays valid for the life of the program and callers may keep it without
// copying.
const CommandProcessor::Route *CommandProcessor::FindRoute(uint16_t command) {
  using namespace qz;
  using R = Right;
  // Each row holds the command, the right it needs, the Call handler, an optional device-form
  // handler and an optional processor method. A trailing flag set to false, as on the two agent
  // commands, means no reply is sent. The logon and import rows have no Call handler and run
  // through their processor methods. KeepSet serves three commands. Every row with a device form
  // also has a plain handler, and Call::HandlerFor chooses between the two.
  static const Route kRoutes[] = {
      // CommandProcessor.cpp
      {REMOTESETT_CMD_LOGON, kLogonOnly, nullptr, nullptr, &CommandProcessor::Logon},
      {REMOTESETT_CMD_LOGOFF, kLogonOnly, &Call::Logoff},
      {REMOTESETT_CMD_CHANGENOTIF, kLogonOnly, &Call::ChangeNotif},
      {REMOTESETT_CMD_GETSERVERVERSION, kLogonOnly, &Call::ServerVersion},
      // ObjectCommands.cpp (the device forms: DeviceCommands.cpp)
      {REMOTESETT_CMD_CREATEOBJ, kTableNeed, &Call::CreateObj, &Call::CreateDevice},
      {REMOTESETT_CMD_UPDATEOBJ, kTableNeed, &Call::UpdateObj, &Call::UpdateDevice},
      {REMOTESETT_CMD_DELETEOBJ, kTableNeed, &Call::DeleteObj},
      {REMOTESETT_CMD_GETOBJ, kTableNeedWhenLocking, &Call::GetObj},
      {REMOTESETT_CMD_GETLOCKOWNER, kLogonOnly, &Call::GetLockOwner},
      {REMOTESETT_CMD_ISOBJLOCKED, kLogonOnly, &Call::IsObjLocked},
      {REMOTESETT_CMD_ENUMOBJS, kLogonOnly, &Call::EnumObjs},
      {REMOTESETT_CMD_UNLOCKOBJ, kLogonOnly, &Call::UnlockObj},
      {REMOTESETT_CMD_LOCKOBJ, kTableNeed, &Call::LockObj},
      {REMOTESETT_CMD_ENUMADMINOBJS, kLogonOnly, &Call::EnumAdminObjs},
      {REMOTESETT_CMD_GETADMINOBJ, NeedsWhenLocking(R::kFull), &Call::GetAdminObj},
      {REMOTESETT_CMD_CREATEADMINOBJ, Needs(R::kFull), &Call::CreateAdminObj},
      {REMOTESETT_CMD_UPDATEADMINOBJ, Needs(R::kFull), &Call::UpdateAdminObj},
      // ValueCommands.cpp, BatchCommands.cpp, TransferCommands.cpp
      {REMOTESETT_CMD_GETGENVALUE, kLogonOnly, &Call::GetGenValue},
      {REMOTESETT_CMD_GETTABLEDATA, kLogonOnly, &Call::GetTableData},
      {REMOTESETT_CMD_COMMITUPDATE, kJobsNeed, &Call::CommitUpdate},
      {REMOTESETT_CMD_IMPORT, Needs(R::kFull), nullptr, nullptr, &CommandProcessor::Import},
      {REMOTESETT_CMD_EXPORT, Needs(R::kFarm), &Call::Export},
      // PubObjectCommands.cpp
      {REMOTESETT_CMD_CREATEPUBOBJ, Needs(R::kPublishing), &Call::CreatePubObj},
      {REMOTESETT_CMD_UPDATEPUBOBJ, Needs(R::kPublishing), &Call::UpdatePubObj},
      {REMOTESETT_CMD_GETPUBOBJ, NeedsWhenLocking(R::kPublishing), &Call::GetPubObj},
      {REMOTESETT_CMD_ENUMPUBOBJS, kLogonOnly, &Call::EnumPubObjs},
      // PubPlacementCommands.cpp
      {REMOTESETT_CMD_LOCKPUBOBJ, Needs(R::kPublishing), &Call::LockPubObj},
      {REMOTESETT_CMD_UNLOCKPUBOBJ, kLogonOnly, &Call::UnlockPubObj},
      {REMOTESETT_CMD_MOVEPUBOBJ, Needs(R::kPublishing), &Call::MovePubObj},
      {REMOTESETT_CMD_PLACEPUBOBJ, Needs(R::kPublishing), &Call::PlacePubObj},
      {REMOTESETT_CMD_CHECKPUBFOLDER, kLogonOnly, &Call::CheckPubFolder},
      // IconCommands.cpp
      {REMOTESETT_CMD_FINDICON, kLogonOnly, &Call::FindIcon},
      {REMOTESETT_CMD_CREATEICON, Needs(R::kPublishing), &Call::CreateIcon},
      {REMOTESETT_CMD_ENUMICONS, kLogonOnly, &Call::EnumIcons},
      {REMOTESETT_CMD_GETICON, kLogonOnly, &Call::GetIcon},
      {REMOTESETT_CMD_DELETEICON, Needs(R::kPublishing), &Call::DeleteIcon},
      // ChangeLogCommands.cpp
      {REMOTESETT_CMD_GETCHANGELOG, Needs(R::kReporting), &Call::GetChangeLog},
      {REMOTESETT_CMD_GETCHANGELOGENTRY, Needs(R::kReporting), &Call::GetChangeLogEntry},
      {REMOTESETT_CMD_GETTABLECOUNTER, kLogonOnly, &Call::GetTableCounter},
      {REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS, kLogonOnly, &Call::EnumObjsWithCounters},
      // MessageCommands.cpp
      {REMOTESETT_CMD_SENDMSG, kLogonOnly, &Call::SendMsg},
      {REMOTESETT_CMD_GETMESSAGELOG, kLogonOnly, &Call::GetMessageLog},
      // AdminSessionCommands.cpp
      {REMOTESETT_CMD_GETADMINSESSIONS, Needs(R::kSiteInfo), &Call::GetAdminSessions},
      // ObjectQueryCommands.cpp (the device form: DeviceCommands.cpp)
      {REMOTESETT_CMD_FINDOBJ, kLogonOnly, &Call::FindObj, &Call::FindDevice},
      {REMOTESETT_CMD_GETOBJBYNAME, kTableNeedWhenLocking, &Call::GetObjByName},
      {REMOTESETT_CMD_SETOBJFLAGS, kObjectTableNeed, &Call::SetObjFlags},
      {REMOTESETT_CMD_GETOBJAUDIT, kLogonOnly, &Call::GetObjAudit},
      {REMOTESETT_CMD_CHANGEPRIORITY, kTableNeed, &Call::ChangePriority},
      // SiteObjectCommands.cpp (table 43)
      {REMOTESETT_CMD_GETSITEOBJ, NeedsWhenLocking(R::kFarm), &Call::GetSiteObj},
      {REMOTESETT_CMD_CREATESITEOBJ, Needs(R::kFarm), &Call::CreateSiteObj},
      {REMOTESETT_CMD_UPDATESITEOBJ, Needs(R::kFarm), &Call::UpdateSiteObj},
      {REMOTESETT_CMD_SITEOBJEXISTS, kLogonOnly, &Call::SiteObjExists},
      {REMOTESETT_CMD_LOCKSITEOBJ, Needs(R::kFarm), &Call::LockSiteObj},
      {REMOTESETT_CMD_UNLOCKSITEOBJ, kLogonOnly, &Call::UnlockSiteObj},
      {REMOTESETT_CMD_GETSITEOBJLOCKOWNER, kLogonOnly, &Call::GetSiteObjLockOwner},
      {REMOTESETT_CMD_ISSITEOBJLOCKED, kLogonOnly, &Call::IsSiteObjLocked},
      // DeviceCommands.cpp
      {REMOTESETT_CMD_ADDDEVICE, Needs(R::kClientMgmt), &Call::AddDevice},
      {REMOTESETT_CMD_ENUMDEVICES, kLogonOnly, &Call::EnumDevices},
      // AccountCommands.cpp
      {REMOTESETT_CMD_RESOLVEACCOUNT, kLogonOnly, &Call::ResolveAccount},
      {REMOTESETT_CMD_GETUSERPROP, kLogonOnly, &Call::GetUserProp},
      {REMOTESETT_CMD_SETUSERPROP, Needs(R::kFarm), &Call::SetUserProp},
      // SignalCommands.cpp
      {REMOTESETT_CMD_PASSSET618, Needs(R::kFarm), &Call::KeepSet},
      {REMOTESETT_CMD_SESSSET620, Needs(R::kSessionsMgmt), &Call::KeepSet},
      {REMOTESETT_CMD_PASSSET624, Needs(R::kFarm), &Call::KeepSet},
      {REMOTESETT_CMD_SIGNAL77, Needs(R::kFarm), &Call::Signal77},
      {REMOTESETT_CMD_GETTEXT94, kLogonOnly, &Call::GetText94},
      {REMOTESETT_CMD_GETCOUNT132, kLogonOnly, &Call::GetCount132},
      {REMOTESETT_CMD_GETCOUNT246, kLogonOnly, &Call::GetCount246},
      // TableCommands.cpp
      {REMOTESETT_CMD_OBJCMD40, kObjectTableNeed, &Call::ObjCmd40},
      {REMOTESETT_CMD_TABLECMD50, kTableNeed, &Call::TableCmd50},
      {REMOTESETT_CMD_TABLECMD52, kLogonOnly, &Call::TableCmd52},
      {REMOTESETT_CMD_TABLECMD140, kTableNeed, &Call::TableCmd140},
      {REMOTESETT_CMD_CHECKFILES, kLogonOnly, &Call::CheckFiles},
      {REMOTESETT_CMD_OBJCMD100, kLogonOnly, &Call::ObjCmd100},
      // AgentCommands.cpp: sent without awaiting a reply
      {REMOTESETT_CMD_SENDREMOTEAGENTCMD, Needs(R::kFarm), &Call::SendAgentCommand, nullptr,
       nullptr, false},
      {REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY, kLogonOnly, &Call::AgentCommandReply, nullptr,
       nullptr, false},
      // SiteCommands.cpp (sites: table 9; backup agents: table 7)
      {REMOTESETT_CMD_SITECMD102, Needs(R::kFarm), &Call::SiteCmd102},
      {REMOTESETT_CMD_SITECMD104, Needs(R::kFarm), &Call::SiteCmd104},
      {REMOTESETT_CMD_SITECMD126, Needs(R::kFarm), &Call::SiteCmd126},
      {REMOTESETT_CMD_ISSITEINUSE, Needs(R::kSiteInfo), &Call::IsSiteInUse},
      {REMOTESETT_CMD_SITECMD130, kLogonOnly, &Call::SiteCmd130},
      {REMOTESETT_CMD_SITECMD631, Needs(R::kFarm), &Call::SiteCmd631},
      // VdiCommands.cpp
      {REMOTESETT_CMD_VDIGETNATIVEPOOLLIST, kLogonOnly, &Call::NativePoolList},
      {REMOTESETT_CMD_VDIGETPHYSICALHOSTLIST, kLogonOnly, &Call::PhysicalHostList},
      {REMOTESETT_CMD_ISGUESTINDB, kLogonOnly, &Call::IsGuestInDb},
      {REMOTESETT_CMD_ISGUESTNAMEINUSE, kLogonOnly, &Call::IsGuestNameInUse},
      {REMOTESETT_CMD_GETALLINFO, kLogonOnly, &Call::GetAllInfo},
      {REMOTESETT_CMD_GETPERSISTENTUSERS, kLogonOnly, &Call::GetPersistentUsers},
      {REMOTESETT_CMD_DELETEPERSISTENTUSERS, Needs(R::kFarm), &Call::DeletePersistentUsers},
  };
  // The first row whose command matches wins, so a command listed twice is served only by its
  // earlier row. Every Handle pays for a scan over about ninety rows.
  for (const Route &route : kRoutes)
    if (route.command == command) return &route;
  // A command with no row gives nullptr, and the caller answers it "not served".
  return nullptr;
}

// Returns false only for the two commands in kLogonFree. Any other number needs a logon, including
// one with no route, so an unserved command sent before a logon fails the logon check rather than
// being answered "not served".
bool CommandProcessor::NeedsLogon(uint16_t command) {
  // A linear scan, which is enough for two entries.
  for (uint16_t free : kLogonFree)
    if (free == command) return false;
  // Any command not listed in kLogonFree needs a logon.
  return true;
}

// Both conditions must hold for a command to only read: it is listed in kOnlyReading, and its
// request does not ask for a lock. A null request asks for nothing, so a listed command with no
// request counts as a read.
bool CommandProcessor::OnlyReads(uint16_t command, const PropertySets::CPropertySetPtr &request) {
  // A command missing from the list takes the writer's path even if it only reads. That is slower
  // but still correct, whereas listing a command that writes would let it write on a reading
  // connection.
  if (std::find(std::begin(kOnlyReading), std::end(kOnlyReading), command) ==
      std::end(kOnlyReading))
    return false;
  // "Lock" 0 as a number is the only way of not asking for one.
  const PropertySets::CPropertyValue *lock = request ? request->Find("Lock") : nullptr;
  // For example, GETOBJ with no "Lock" only reads, and so does GETOBJ with "Lock" as the uint32 0.
  // GETOBJ with "Lock" as the uint32 1 writes. A "Lock" of 0 sent as any other type, such as a
  // string, also counts as asking for a lock and goes to the writer.
  return !lock || (lock->Type() == PropertySets::PS_TYPE_UINT32 && lock->Integer() == 0);
}

// Only COMMITUPDATE can be a long write, and only when the request's top-level entry count is
// above kLongBatchEntries. For example, 257 entries make a long write, while 256 do not. A null
// request is never long. Per the header, a long write runs alone and a stop can cut it short.
bool CommandProcessor::LongWrite(uint16_t command, const PropertySets::CPropertySetPtr &request) {
  // GetEntries().size() counts only the request's top-level entries, so a nested set counts as one
  // entry however much it holds.
  return command == qz::REMOTESETT_CMD_COMMITUPDATE && request &&
         request->GetEntries().size() > kLongBatchEntries;
}

// Picks the device form of a route only when three things hold: the route has one, the request's
// "Table" reads as a number equal to kTableDevices, and the request has a "HWID" entry of any
// type. For example, CREATEOBJ with Table = kTableDevices and an HWID goes to CreateDevice. The
// same request without the HWID goes to CreateObj.
CommandProcessor::Call::Handler CommandProcessor::Call::HandlerFor(const Route &route) const {
  // A device is named by its hardware id: table 21 with a "HWID".
  uint32_t table = 0;
  // The checks short-circuit, so "Table" is read only for routes with a device form. If "Table" is
  // absent or not readable as a number, the plain handler is used.
  if (route.deviceForm && OptU32("Table", table) && table == kTableDevices &&
      m_request->Find("HWID"))
    return route.deviceForm;
  // Returns the plain handler, which is nullptr for the logon and import rows because those run
  // through their processor methods.
  return route.handler;
}

}  // namespace qzsettd
