/*
 * Implements the connection-level operations. Each public method runs inside detail::Call, builds
 * a Request, runs one exchange through the session, and copies a reply value to an output only
 * when the exchange succeeded and the reply carries that value. Remote agent commands go out
 * without a reply. Each is kept in the session's pending map under a fresh unique id, so
 * TakePendingAgentCommand can later hand the original request back and remove it. The
 * user-property commands treat the reply's Ret as the outcome: a missing or zero Ret becomes a
 * local session error, which Call reports as a failed Status.
 */
#include "qzsett/ConnectionCommands.h"

#include <chrono>
#include <map>
#include <mutex>
#include <random>

#include "cppapi/CommandExchange.h"

namespace qzsett {

using detail::Call;
using detail::Put;
using detail::ReadText;
using detail::ReadU32;
using detail::Request;
using detail::Run;

namespace {

// Ids are taken modulo this value, so they run from 0 to 9999, and the probe below tries at most
// this many.
constexpr uint32_t kUniqueIdRange = 10000;

// A pseudo-random id below 10000 that no pending agent command holds (while
// one is free). The generator is this library's own, seeded once from the
// clock: reseeding the C library's generator per command would disturb the
// host process and give equal ids to commands sent in the same millisecond.
uint32_t NewUniqueId(const std::map<uint32_t, CPropertySetPtr> &pending) {
  // Both statics are initialised once, on the first call. The mutex guards only the generator; the
  // pending map belongs to the session.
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
  // The probe is linear from the random start and wraps at 10000. For example, a start of 9998
  // with 9998 and 9999 pending gives candidate 0 at step 2.
  for (uint32_t step = 0; step < kUniqueIdRange; ++step) {
    const uint32_t candidate = (id + step) % kUniqueIdRange;
    if (pending.count(candidate) == 0) return candidate;
  }
  return id;  // all taken: the new command replaces the entry of its id
}

// Every item is followed by a comma, including the last: {"3","7"} gives "3,7,", and an empty list
// gives an empty string.
std::string JoinWithCommas(const std::vector<std::string> &items) {
  std::string text;
  for (const std::string &item : items) text += item + ",";
  return text;
}

// Sends an empty request. Cnt and Time are each copied only when the reply carries them as
// unsigned values, so an output can keep its old value even on success.
bool Counts(SettingsSession &session, uint16_t command, uint32_t *count, uint32_t *time) {
  CPropertySetPtr reply;
  if (!Run(session, Request(), command, reply)) return false;
  ReadU32(reply, "Cnt", count);
  ReadU32(reply, "Time", time);
  return true;
}

// For commands whose reply holds nothing the caller needs: the result is the exchange's own, and
// the reply is dropped.
bool Send(SettingsSession &session, const Request &request, uint16_t command) {
  CPropertySetPtr reply;
  return Run(session, request, command, reply);
}

// 300 and 302: the reply's "Ret" is the outcome itself.
bool RetIsTheResult(SettingsSession &session, const CPropertySetPtr &reply, const char *what) {
  uint32_t ret = 0;
  // Both the type check and the read must pass, so a Ret stored as another type counts as missing.
  if (reply->GetType("Ret") != PropertySets::PS_TYPE_UINT32 || !reply->GetUInt32("Ret", ret)) {
    session.SetLocalError(qz::client::kErrIncompleteReply,
                          u"The reply to " + detail::Wide(what) + u" carries no \"Ret\".");
    return false;
  }
  // Any nonzero Ret is success, not only 1.
  if (ret != 0) return true;
  session.SetLocalError(qz::client::kErrDeclined,
                        u"The service declined " + detail::Wide(what) + u" (\"Ret\" 0).");
  return false;
}

}  // namespace

Status ConnectionCommands::GetServerVersion(ServerVersion *version) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!Run(s, Request(), qz::REMOTESETT_CMD_GETSERVERVERSION, reply)) return false;
    // A null output still gives success once the exchange has worked. Each version field is read
    // only when the reply holds it.
    if (!version) return true;
    ReadU32(reply, "Maj", &version->Maj);
    ReadU32(reply, "Min", &version->Min);
    ReadU32(reply, "Bld", &version->Bld);
    ReadU32(reply, "FreshInstall", &version->FreshInstall);
    return true;
  });
}

Status ConnectionCommands::ChangeNotifications(uint32_t add, uint32_t remove) {
  return Call(m_session, [&](SettingsSession &s) { return s.ChangeNotifications(add, remove); });
}

Status ConnectionCommands::SendRemoteAgentCmd(uint32_t siteId, uint32_t id, uint32_t cmd,
                                              const PropertySet &data, uint32_t *uniqueId) {
  return Call(m_session, [&](SettingsSession &s) {
    auto &pending = s.PendingAgentCommands();
    // The id is chosen from the current pending map before the request is built, because it has to
    // travel inside the request as UniqueID.
    const uint32_t newId = NewUniqueId(pending);
    Request request;
    request.U32("SiteID", siteId).U32("ID", id).U32("Cmd", cmd);
    // The session keeps the request: it gets a tree of its own.
    if (!data.Empty())
      request.Set("Data", detail::CloneSet(detail::PropertySetAccess::Handle(data)));
    request.U32("UniqueID", newId);
    // The request enters the pending map only after a successful send, so a failed send leaves no
    // entry. When every id is taken, the reused id overwrites the older entry.
    if (!s.SendWithoutReply(request.Get(), qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD)) return false;
    pending[newId] = request.Get();
    Put(uniqueId, newId);
    return true;
  });
}

// Runs outside Call, so no error state is cleared or set, and any exception becomes a plain false.
// The entry is copied out before it is erased, so a failed copy leaves it pending.
bool ConnectionCommands::TakePendingAgentCommand(uint32_t uniqueId, PropertySet *request) {
  try {
    auto &pending = detail::SessionAccess::Get(m_session).PendingAgentCommands();
    auto it = pending.find(uniqueId);
    if (it == pending.end()) return false;
    Put(request, detail::PropertySetAccess::Copy(it->second));
    pending.erase(it);
    return true;
  } catch (...) {
    return false;
  }
}

Status ConnectionCommands::SendRemoteAgentCmdReply(const PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) {
    // Authentication is checked before anything is sent, and the check is made for the reply
    // command itself.
    if (!s.CheckAuthenticated(qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY)) return false;
    // Request(request) clones the caller's set, so the tree handed to the session is never the
    // caller's.
    return s.SendWithoutReply(Request(request).Get(), qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY);
  });
}

Status ConnectionCommands::SendMsg(const std::string &message, const std::vector<uint32_t> &userIds,
                                   const std::vector<std::string> &userNames,
                                   const std::string &sender) {
  return Call(m_session, [&](SettingsSession &s) {
    std::vector<std::string> ids;
    // Ids become decimal text and are joined like the names, so 4 and 12 travel as "4,12,".
    for (uint32_t id : userIds) ids.push_back(std::to_string(id));
    Request request;
    request.Text("Message", message)
        .Text("UserID", JoinWithCommas(ids))
        .Text("Users", JoinWithCommas(userNames))
        .Text("User", sender);
    return Send(s, request, qz::REMOTESETT_CMD_SENDMSG);
  });
}

Status ConnectionCommands::ResolveAccount(const std::string &user,
                                          const std::optional<std::string> &sid, Account *account) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.Text("User", user);
    // SID is sent only when given; otherwise the request holds User alone.
    if (sid) request.Text("SID", *sid);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_RESOLVEACCOUNT, reply)) return false;
    if (!account) return true;
    // Each account field is replaced only when the reply carries it as text, so the other keeps
    // the caller's value.
    ReadText(reply, "SID", &account->SID);
    ReadText(reply, "User", &account->User);
    return true;
  });
}

Status ConnectionCommands::GetUserProp(const std::string &user, uint32_t prop, std::string *data) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.Text("User", user).U32("Prop", prop);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETUSERPROP, reply)) return false;
    // Data is read only after Ret has been found nonzero, so a declined call leaves the caller's
    // data as it was.
    if (!RetIsTheResult(s, reply, "command 300 (a user property)")) return false;
    ReadText(reply, "Data", data);
    return true;
  });
}

Status ConnectionCommands::SetUserProp(const std::string &user, uint32_t prop,
                                       const std::string &data) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.Text("User", user).U32("Prop", prop).Text("Data", data);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_SETUSERPROP, reply)) return false;
    return RetIsTheResult(s, reply, "command 302 (a user property)");
  });
}

Status ConnectionCommands::PassSet618(const PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) {
    return Send(s, Request(request), qz::REMOTESETT_CMD_PASSSET618);
  });
}

Status ConnectionCommands::SessSet620(uint32_t sessId, const PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) {
    Request set(request);
    // SessID is written into the copy, never into the caller's set.
    set.U32("SessID", sessId);
    return Send(s, set, qz::REMOTESETT_CMD_SESSSET620);
  });
}

Status ConnectionCommands::PassSet624(const PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) {
    return Send(s, Request(request), qz::REMOTESETT_CMD_PASSSET624);
  });
}

Status ConnectionCommands::Signal77() {
  return Call(m_session,
              [&](SettingsSession &s) { return Send(s, Request(), qz::REMOTESETT_CMD_SIGNAL77); });
}

Status ConnectionCommands::GetText94(std::string *data) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!Run(s, Request(), qz::REMOTESETT_CMD_GETTEXT94, reply)) return false;
    // A reply without text under Data leaves the output as it was, and the call still succeeds.
    ReadText(reply, "Data", data);
    return true;
  });
}

Status ConnectionCommands::GetCount132(uint32_t *count, uint32_t *time) {
  return Call(m_session, [&](SettingsSession &s) {
    return Counts(s, qz::REMOTESETT_CMD_GETCOUNT132, count, time);
  });
}

Status ConnectionCommands::GetCount246(uint32_t *count, uint32_t *time) {
  return Call(m_session, [&](SettingsSession &s) {
    return Counts(s, qz::REMOTESETT_CMD_GETCOUNT246, count, time);
  });
}

}  // namespace qzsett
