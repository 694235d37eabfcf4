// Agent commands (162, 163), sent without awaiting a reply. A command for a
// site's agent is kept under its "UniqueID" with the session that sent it
// and passed, as server message 162, to the other live sessions of that
// site (of every site for "SiteID" 0): any of them may act as the agent.
// The answer, 163 with the same "UniqueID", goes to the sender as server
// message 163, once.
#include "commands/CommandCall.h"
#include "net/RemoteSettCommands.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

namespace {
// Unanswered commands one session may have waiting.
constexpr uint32_t kMaxPendingAgentCommands = 1000;
}  // namespace

void CommandProcessor::Call::SendAgentCommand() {
  uint32_t uniqueId = 0, siteId = 0, pending = 0;
  if (!U32("UniqueID", uniqueId)) return;
  OptU32("SiteID", siteId);
  CatalogueStore &catalogue = m_store.Catalogue();
  if (!catalogue.records.CountAgentCommands(m_session.sessId, pending)) return FailStore();
  if (pending >= kMaxPendingAgentCommands)
    return Fail(kErrTooLarge, std::to_string(pending) +
                                  " agent commands of this session wait for"
                                  " their answer already.");
  if (!catalogue.records.AddAgentCommand(uniqueId, m_session.sessId)) return FailStore();
  for (const AdminSessionEntry &s : m_sessions.List(siteId))
    if (s.sessId != m_session.sessId)
      Deliver(s.sessId, qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD, m_request);
}

void CommandProcessor::Call::AgentCommandReply() {
  uint32_t uniqueId = 0, sender = 0;
  if (!U32("UniqueID", uniqueId)) return;
  switch (m_store.Catalogue().records.TakeAgentCommand(uniqueId, sender)) {
    case StoreStatus::kOk:
      Deliver(sender, qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY, m_request);
      return;
    case StoreStatus::kNotFound:
      return Fail(kErrNotFound,
                  "No agent command " + std::to_string(uniqueId) + " waits for an answer.");
    default:
      FailStore();
  }
}

}  // namespace qzsettd
