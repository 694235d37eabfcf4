// The administrators logged on now (117), and keeping that list as logons
// and logoffs happen.
#include <ctime>

#include "commands/CommandCall.h"
#include "commands/ListReplies.h"
#include "platform/TextConv.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

// Builds the live-session entry for the session that has just logged on, with the time in seconds
// since the epoch. BackupID and ComputerName are read only when a request is given, and the
// computer name is converted from UTF-16 to UTF-8.
void RecordLogon(LiveSessions &sessions, const SessionState &session,
                 const CPropertySetPtr &request) {
  AdminSessionEntry entry;
  entry.sessId = session.sessId;
  entry.userId = session.userId;
  entry.user = session.user;
  entry.siteId = session.siteId;
  entry.time = static_cast<uint64_t>(time(nullptr));
  entry.ip = session.peerAddress;
  if (request) {
    request->GetUInt32("BackupID", entry.backupId);
    std::u16string computer;
    if (PropertySets::GetText(request, "ComputerName", computer))
      entry.computerName = qz::Utf16ToUtf8(computer);
  }
  sessions.Put(entry);
}

void RecordLogoff(LiveSessions &sessions, uint32_t sessId) { sessions.Remove(sessId); }

// True only when both steps succeed; once clearing the locks fails, the && skips dropping the
// agent commands.
bool ForgetSession(SettStore &store, uint32_t sessId) {
  // Its locks go, and answers to its agent commands have nowhere to go any more.
  return store.ClearSessionLocks(sessId) && store.Catalogue().records.DropAgentCommands(sessId);
}

void CommandProcessor::Call::GetAdminSessions() {
  uint32_t site = 0;
  if (!U32("SiteID", site)) return;
  // Which sessions belong to the requested site is decided by List.
  const std::vector<AdminSessionEntry> sessions = m_sessions.List(site);
  CPropertySetPtr list = CPropertySet::Create();
  for (const AdminSessionEntry &s : sessions) {
    CPropertySetPtr entry = CPropertySet::Create();
    entry->SetUInt32("ID", s.sessId);
    entry->SetUInt32("UserID", s.userId);
    entry->SetUInt32("SiteID", s.siteId);
    // The time goes out as the decimal text of its seconds, not as a number.
    entry->SetWString("Time", Wide(std::to_string(s.time)));
    entry->SetUInt32("IP", s.ip);
    entry->SetUInt32("State", s.state);
    entry->SetWString("ComputerName", Wide(s.computerName));
    entry->SetUInt32("BackupID", s.backupId);
    entry->SetWString("User", Wide(s.user));
    // Each entry is keyed by a name that EntryName builds from "Sess" and the session id.
    list->SetPropertySet(EntryName("Sess", s.sessId).c_str(), entry);
  }
  Reply().SetPropertySet("AdminEntries", list);
}

}  // namespace qzsettd
