/*
 * Sends session-level commands: the version query, remote agent commands, messages, account and
 * user-property lookups, and a few numbered sets and counters. Most build a request here, go
 * through Run and read named values from the reply. The agent command and its reply are sent with
 * SendWithoutReply instead. SendRemoteAgentCmd picks an id not held in the session's pending-agent
 * map and stores the sent set there; TakePendingAgentCommand later removes it by that id, so the
 * map links the two calls.
 */
#include "client/catalogue/SessionCommands.h"

#include <chrono>
#include <mutex>
#include <random>

#include "client/catalogue/CommandExchange.h"
#include "platform/TextConv.h"

namespace qz::client::catalogue {

namespace {

// Ids are drawn from 0 to 9999, and the probe below walks the same range.
constexpr uint32_t kUniqueIdRange = 10000;

// A pseudo-random id below 10000 that no pending agent command holds (while
// one is free). The generator is this library's own, seeded once from the
// clock: reseeding the C library's generator per command would disturb the
// host process and give equal ids to commands sent in the same millisecond.
uint32_t NewUniqueId(const std::map<uint32_t, CPropertySetPtr> &pending) {
  // The mutex serialises draws from the one generator shared by all callers; it does not cover the
  // pending map.
  static std::mutex mutex;
  static std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count()));
  uint32_t id;
  {
    std::lock_guard<std::mutex> lock(mutex);
    id = static_cast<uint32_t>(generator() % kUniqueIdRange);
  }
  // Linear probe with wrap-around. A draw of 12345 gives 2345; if 2345 is pending it tries 2346
  // and onward, 9999 then 0, so all 10000 ids are tried once.
  for (uint32_t step = 0; step < kUniqueIdRange; ++step) {
    const uint32_t candidate = (id + step) % kUniqueIdRange;
    if (pending.count(candidate) == 0) return candidate;
  }
  return id;  // all taken: the new command replaces the entry of its id
}

// Each item is followed by a comma, so {"7", "12"} gives "7,12,", and no items give an empty text.
std::u16string JoinWithCommas(const std::vector<std::u16string> &items) {
  std::u16string text;
  for (const std::u16string &item : items) text += item + u",";
  return text;
}

// Shared by the two counter commands: an empty request, then "Cnt" and "Time" are read only after
// success.
bool Counts(SettingsSession &session, uint16_t command, uint32_t &count, uint32_t &time) {
  CPropertySetPtr reply;
  if (!Run(session, Request(), command, reply)) return false;
  ReadU32(reply, "Cnt", count);
  ReadU32(reply, "Time", time);
  return true;
}

bool SendCallerSet(SettingsSession &session, Request request, uint16_t command) {
  CPropertySetPtr reply;
  return Run(session, request, command, reply);
}

}  // namespace

bool SessionCommands::GetServerVersion(ServerVersion &version) {
  CPropertySetPtr reply;
  if (!Run(m_session, Request(), REMOTESETT_CMD_GETSERVERVERSION, reply)) return false;
  ReadU32(reply, "Maj", version.Maj);
  ReadU32(reply, "Min", version.Min);
  ReadU32(reply, "Bld", version.Bld);
  ReadU32(reply, "FreshInstall", version.FreshInstall);
  return true;
}

bool SessionCommands::SendRemoteAgentCmd(uint32_t siteId, uint32_t id, uint32_t cmd,
                                         const CPropertySetPtr &data, uint32_t &uniqueId) {
  auto &pending = m_session.PendingAgentCommands();
  const uint32_t newId = NewUniqueId(pending);
  Request request;
  request.U32("SiteID", siteId).U32("ID", id).U32("Cmd", cmd);
  if (!PropertySets::IsEmpty(data)) request.Set("Data", data);
  request.U32("UniqueID", newId);
  // The id is stored and handed to the caller only after the send succeeds. A failed send leaves
  // both the pending map and uniqueId as they were.
  if (!m_session.SendWithoutReply(request.Get(), REMOTESETT_CMD_SENDREMOTEAGENTCMD)) return false;
  // The stored set includes "UniqueID". When every id was taken, this overwrites the older pending
  // entry of the same id.
  pending[newId] = request.Get();
  uniqueId = newId;
  return true;
}

bool SessionCommands::SendRemoteAgentCmdReply(CPropertySetPtr &request) {
  // This path does not use Run, so authentication is checked here, and a failed check returns
  // before anything is sent.
  if (!m_session.CheckAuthenticated(REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY)) return false;
  Request set(request);
  return m_session.SendWithoutReply(set.Get(), REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY);
}

bool SessionCommands::TakePendingAgentCommand(uint32_t uniqueId, CPropertySetPtr &request) {
  auto &pending = m_session.PendingAgentCommands();
  auto it = pending.find(uniqueId);
  if (it == pending.end()) return false;
  // Moves the stored set out and erases its entry, so each pending command can be taken once. An
  // unknown id returns false and leaves request as it was.
  request = std::move(it->second);
  pending.erase(it);
  return true;
}

bool SessionCommands::SendMsg(const std::u16string &message, const std::vector<uint32_t> &userIds,
                              const std::vector<std::u16string> &userNames,
                              const std::u16string &sender) {
  std::vector<std::u16string> ids;
  // Numeric ids become decimal text, so ids 7 and 12 go out as "7,12,".
  for (uint32_t id : userIds) ids.push_back(Utf8ToUtf16(std::to_string(id)));
  Request request;
  request.Text("Message", message)
      .Text("UserID", JoinWithCommas(ids))
      .Text("Users", JoinWithCommas(userNames))
      .Text("User", sender);
  CPropertySetPtr reply;
  return Run(m_session, request, REMOTESETT_CMD_SENDMSG, reply);
}

bool SessionCommands::ResolveAccount(std::u16string &user, std::u16string &sid, bool sendSid) {
  Request request;
  request.Text("User", user);
  if (sendSid) request.Text("SID", sid);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_RESOLVEACCOUNT, reply)) return false;
  // user and sid are both in and out: after success, each is overwritten from the reply.
  ReadText(reply, "SID", sid);
  ReadText(reply, "User", user);
  return true;
}

bool SessionCommands::GetUserProp(const std::u16string &user, uint32_t prop, std::u16string &data,
                                  uint32_t &ret) {
  Request request;
  request.Text("User", user).U32("Prop", prop);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETUSERPROP, reply)) return false;
  ReadText(reply, "Data", data);
  ReadU32(reply, "Ret", ret);
  return true;
}

bool SessionCommands::SetUserProp(const std::u16string &user, uint32_t prop,
                                  const std::u16string &data, uint32_t &ret) {
  Request request;
  request.Text("User", user).U32("Prop", prop).Text("Data", data);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_SETUSERPROP, reply)) return false;
  ReadU32(reply, "Ret", ret);
  return true;
}

bool SessionCommands::PassSet618(CPropertySetPtr &request) {
  return SendCallerSet(m_session, Request(request), REMOTESETT_CMD_PASSSET618);
}

bool SessionCommands::SessSet620(CPropertySetPtr &request, uint32_t sessId) {
  Request set(request);
  // "SessID" is added to the caller's set before it is sent.
  set.U32("SessID", sessId);
  return SendCallerSet(m_session, set, REMOTESETT_CMD_SESSSET620);
}

bool SessionCommands::PassSet624(CPropertySetPtr &request) {
  return SendCallerSet(m_session, Request(request), REMOTESETT_CMD_PASSSET624);
}

bool SessionCommands::Signal77() {
  CPropertySetPtr reply;
  return Run(m_session, Request(), REMOTESETT_CMD_SIGNAL77, reply);
}

bool SessionCommands::GetText94(std::u16string &data) {
  CPropertySetPtr reply;
  if (!Run(m_session, Request(), REMOTESETT_CMD_GETTEXT94, reply)) return false;
  ReadText(reply, "Data", data);
  return true;
}

bool SessionCommands::GetCount132(uint32_t &count, uint32_t &time) {
  return Counts(m_session, REMOTESETT_CMD_GETCOUNT132, count, time);
}

bool SessionCommands::GetCount246(uint32_t &count, uint32_t &time) {
  return Counts(m_session, REMOTESETT_CMD_GETCOUNT246, count, time);
}

}  // namespace qz::client::catalogue
