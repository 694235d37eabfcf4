// Catalogue group "session and connection". Logon (37), logoff (64) and the
// notification classes (82) are the session's own operations; command 96
// (file transfer) is not built: its exchange on the socket is not defined.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/SettingsSession.h"

namespace qz::client::catalogue {

struct ServerVersion {
  uint32_t Maj = 0;
  uint32_t Min = 0;
  uint32_t Bld = 0;
  uint32_t FreshInstall = 0;
};

class SessionCommands {
 public:
  explicit SessionCommands(SettingsSession &session) : m_session(session) {}

  // 634, no logon needed.
  bool GetServerVersion(ServerVersion &version);
  // 162, no logon needed, no reply awaited. "Data" is sent only when data
  // holds something. On a successful send the request is kept in the
  // session's pending agent commands under uniqueId.
  bool SendRemoteAgentCmd(uint32_t siteId, uint32_t id, uint32_t cmd, const CPropertySetPtr &data,
                          uint32_t &uniqueId);
  // 163: the caller's set (created when empty), no reply awaited.
  bool SendRemoteAgentCmdReply(CPropertySetPtr &request);
  // The pending agent command of uniqueId, taken out of the session.
  bool TakePendingAgentCommand(uint32_t uniqueId, CPropertySetPtr &request);
  // 121: every id and name is followed by ",".
  bool SendMsg(const std::u16string &message, const std::vector<uint32_t> &userIds,
               const std::vector<std::u16string> &userNames, const std::u16string &sender);
  // 92: "SID" is sent only when sendSid; both are read back.
  bool ResolveAccount(std::u16string &user, std::u16string &sid, bool sendSid);
  // 300 and 302: ret receives the service's "Ret".
  bool GetUserProp(const std::u16string &user, uint32_t prop, std::u16string &data, uint32_t &ret);
  bool SetUserProp(const std::u16string &user, uint32_t prop, const std::u16string &data,
                   uint32_t &ret);
  // 618, 620, 624: the caller's set (created when empty).
  bool PassSet618(CPropertySetPtr &request);
  bool SessSet620(CPropertySetPtr &request, uint32_t sessId);
  bool PassSet624(CPropertySetPtr &request);
  bool Signal77();                                      // 77
  bool GetText94(std::u16string &data);                 // 94
  bool GetCount132(uint32_t &count, uint32_t &time);    // 132
  bool GetCount246(uint32_t &count, uint32_t &time);    // 246

 private:
  SettingsSession &m_session;
};

}  // namespace qz::client::catalogue
