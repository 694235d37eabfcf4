// Group "session and connection" of the command catalogue (rules:
// qzsett/Catalogue.h).
//
// Command 96 (file transfer) is not offered: the exchange that follows it on
// the connection is not defined, so no operation sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qzsett/Export.h"
#include "qzsett/PropertySet.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API ConnectionCommands {
 public:
  explicit ConnectionCommands(Session &session) : m_session(session) {}

  // 634; needs no logon.
  Status GetServerVersion(ServerVersion *version);
  // 82: notification classes to add and remove; nothing is sent when
  // nothing would change.
  Status ChangeNotifications(uint32_t add, uint32_t remove);

  // 162: a command for a site's agent. Needs no logon and awaits no reply:
  // success means it was sent. "Data" goes only when data is not empty.
  // The request is kept under *uniqueId (0..9999) until taken; the agent's
  // answer comes later as a notification 163 carrying the same "UniqueID".
  Status SendRemoteAgentCmd(uint32_t siteId, uint32_t id, uint32_t cmd, const PropertySet &data,
                            uint32_t *uniqueId);
  // The request sent under uniqueId, removed from the session. False, with
  // *request untouched, when none is kept.
  bool TakePendingAgentCommand(uint32_t uniqueId, PropertySet *request);
  // 163: request as given; awaits no reply.
  Status SendRemoteAgentCmdReply(const PropertySet &request);

  // 121: a message to administrators, by id and by name.
  Status SendMsg(const std::string &message, const std::vector<uint32_t> &userIds,
                 const std::vector<std::string> &userNames, const std::string &sender);
  // 92: "SID" is sent only when sid holds one; the reply's "User" and "SID".
  Status ResolveAccount(const std::string &user, const std::optional<std::string> &sid,
                        Account *account);
  // 300, 302: the reply's "Ret" is the result: 0 fails with kErrDeclined,
  // none with kErrIncompleteReply.
  Status GetUserProp(const std::string &user, uint32_t prop, std::string *data);
  Status SetUserProp(const std::string &user, uint32_t prop, const std::string &data);
  // 618, 620, 624: the request set as given, with "SessID" added for 620.
  Status PassSet618(const PropertySet &request);
  Status SessSet620(uint32_t sessId, const PropertySet &request);
  Status PassSet624(const PropertySet &request);
  Status Signal77();                                    // 77
  Status GetText94(std::string *data);                  // 94
  Status GetCount132(uint32_t *count, uint32_t *time);  // 132: "Cnt", "Time"
  Status GetCount246(uint32_t *count, uint32_t *time);  // 246: "Cnt", "Time"

 private:
  Session &m_session;
};

}  // namespace qzsett
