// What a command needs (its row of the command table) against what the
// logged-on account may do (rights/Rights.h).
#include "commands/CommandCall.h"
#include "common/ServiceLog.h"
#include "common/SetValues.h"
#include "net/RemoteSettCommands.h"

namespace qzsettd {

using PropertySets::CPropertySetPtr;

namespace {

// The right each job of a batch needs: a value job its table's, a published
// object job publishing.
void JobRights(const CPropertySetPtr &request, std::vector<Right> &out) {
  // Only entries whose key begins with "JobEnt" and that hold a nested set count as jobs.
  for (const auto &entry : request->GetEntries()) {
    const CPropertySetPtr &job = entry.second.NestedSet();
    if (entry.first.rfind("JobEnt", 0) != 0 || !job) continue;
    // A job with no "Key" is taken as a published-object job.
    uint32_t table = kTablePublished;
    if (job->Find("Key") && !ReadNumber(job, "Table", table)) continue;  // the job itself fails
    out.push_back(TableRight(table));
  }
}

}  // namespace

// Logs the refusal, fails the call with kErrNoRight and annotates it with the right and the
// command involved.
void CommandProcessor::Call::FailRight(const char *right, const std::string &message) {
  ServiceLog(kSvcWarning, "Refused command %u of \"%s\" (session %u): %s", unsigned(m_command),
             m_session.user.c_str(), m_session.sessId, message.c_str());
  Fail(kErrNoRight, message);
  AnnotateText("Right", right);
  AnnotateError("Command", m_command);
}

// Stores the command and rights first, since MayChange and FailRight read them later; a disabled
// account may still log off.
bool CommandProcessor::Call::Permit(const Route &route, const AdminRights &rights) {
  m_command = route.command;
  m_rights = rights;
  if (!rights.enabled && route.command != qz::REMOTESETT_CMD_LOGOFF) {
    FailRight("Enabled", "The administrator account \"" + m_session.user +
                             "\" is disabled (\"Enabled\" 0 in its administrator object).");
    return false;
  }
  std::vector<Right> needed;
  uint32_t lock = 0, table = 0, id = 0;
  // A "Lock" of 0 counts as not locking, so the locking-only cases add no right.
  const bool locking = OptU32("Lock", lock) && lock != 0;
  switch (route.need.of) {
    case Need::Of::kNothing:
      break;
    case Need::Of::kRightWhenLocking:
      if (!locking) break;
      [[fallthrough]];
    case Need::Of::kRight:
      needed.push_back(route.need.right);
      break;
    case Need::Of::kTableWhenLocking:
      if (!locking) break;
      [[fallthrough]];
    case Need::Of::kTable:
      // Without a table the command fails on its own, before it changes anything.
      if (OptU32("Table", table)) needed.push_back(TableRight(table));
      break;
    case Need::Of::kObjectTable:
      // Without an "ID" no table right is required here.
      if (!OptU32("ID", id)) break;
      // ObjectTable has already failed the call when it returns false, for an unknown id or one
      // found in several tables.
      if (!ObjectTable(id, table)) return false;
      needed.push_back(TableRight(table));
      break;
    case Need::Of::kJobs:
      // A batch needs every right its jobs need, repeats included.
      JobRights(m_request, needed);
      break;
  }
  // The first missing right refuses the command; any further missing ones are not reported.
  for (Right right : needed) {
    if (rights.Has(right)) continue;
    FailRight(RightName(right), "Command " + std::to_string(route.command) + " needs the right \"" +
                                    RightName(right) + "\", which \"" + m_session.user +
                                    "\" does not have.");
    return false;
  }
  return true;
}

// Site 0 stands for the whole farm, which the message spells out separately.
bool CommandProcessor::Call::MayChange(uint32_t siteId) {
  if (m_rights.MayChangeSite(siteId)) return true;
  FailRight("allsites", "Command " + std::to_string(m_command) + " changes " +
                            (siteId == 0 ? std::string("the farm as a whole (site 0)")
                                         : "site " + std::to_string(siteId)) +
                            ", and \"" + m_session.user +
                            "\" has rights only on its listed sites (\"allsites\" 0).");
  return false;
}

}  // namespace qzsettd
