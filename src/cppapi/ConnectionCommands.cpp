#include "qzsett/ConnectionCommands.h"

#include "client/catalogue/SessionCommands.h"
#include "cppapi/Internal.h"

namespace qzsett {

using detail::Call;
using detail::PropertySetAccess;
using detail::TextOut;
using detail::Wide;
using Commands = qz::client::catalogue::SessionCommands;

Status ConnectionCommands::GetServerVersion(ServerVersion &version) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::catalogue::ServerVersion v{version.Maj, version.Min, version.Bld, version.FreshInstall};
    if (!Commands(s).GetServerVersion(v)) return false;
    version = {v.Maj, v.Min, v.Bld, v.FreshInstall};
    return true;
  });
}

Status ConnectionCommands::ChangeNotifications(uint32_t add, uint32_t remove) {
  return Call(m_session, [&](SettingsSession &s) { return s.ChangeNotifications(add, remove); });
}

Status ConnectionCommands::SendRemoteAgentCmd(uint32_t siteId, uint32_t id, uint32_t cmd,
                                              const PropertySet &data, uint32_t &uniqueId) {
  return Call(m_session, [&](SettingsSession &s) {
    // The session keeps the request: it gets a tree of its own.
    return Commands(s).SendRemoteAgentCmd(siteId, id, cmd, detail::CloneSet(PropertySetAccess::Handle(data)),
                                          uniqueId);
  });
}

bool ConnectionCommands::TakePendingAgentCommand(uint32_t uniqueId, PropertySet &request) {
  try {
    CPropertySetPtr taken;
    if (!Commands(detail::SessionAccess::Get(m_session)).TakePendingAgentCommand(uniqueId, taken))
      return false;
    request = PropertySetAccess::Copy(taken);
    return true;
  } catch (...) {
    return false;
  }
}

Status ConnectionCommands::SendRemoteAgentCmdReply(PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) {
    return Commands(s).SendRemoteAgentCmdReply(PropertySetAccess::Handle(request));
  });
}

Status ConnectionCommands::SendMsg(const std::string &message, const std::vector<uint32_t> &userIds,
                                   const std::vector<std::string> &userNames, const std::string &sender) {
  return Call(m_session, [&](SettingsSession &s) {
    std::vector<std::u16string> names;
    for (const std::string &name : userNames) names.push_back(Wide(name));
    return Commands(s).SendMsg(Wide(message), userIds, names, Wide(sender));
  });
}

Status ConnectionCommands::ResolveAccount(std::string &user, std::string &sid, bool sendSid) {
  return Call(m_session, [&](SettingsSession &s) {
    TextOut u(user), i(sid);
    if (!Commands(s).ResolveAccount(u.w(), i.w(), sendSid)) return false;
    u.Commit();
    i.Commit();
    return true;
  });
}

Status ConnectionCommands::GetUserProp(const std::string &user, uint32_t prop, std::string &data,
                                       uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) {
    TextOut d(data);
    if (!Commands(s).GetUserProp(Wide(user), prop, d.w(), ret)) return false;
    d.Commit();
    return true;
  });
}

Status ConnectionCommands::SetUserProp(const std::string &user, uint32_t prop, const std::string &data,
                                       uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).SetUserProp(Wide(user), prop, Wide(data), ret); });
}

Status ConnectionCommands::PassSet618(PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).PassSet618(PropertySetAccess::Handle(request)); });
}

Status ConnectionCommands::SessSet620(PropertySet &request, uint32_t sessId) {
  return Call(m_session,
              [&](SettingsSession &s) { return Commands(s).SessSet620(PropertySetAccess::Handle(request), sessId); });
}

Status ConnectionCommands::PassSet624(PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).PassSet624(PropertySetAccess::Handle(request)); });
}

Status ConnectionCommands::Signal77() {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).Signal77(); });
}

Status ConnectionCommands::GetText94(std::string &data) {
  return Call(m_session, [&](SettingsSession &s) {
    TextOut d(data);
    if (!Commands(s).GetText94(d.w())) return false;
    d.Commit();
    return true;
  });
}

Status ConnectionCommands::GetCount132(uint32_t &count, uint32_t &time) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).GetCount132(count, time); });
}

Status ConnectionCommands::GetCount246(uint32_t &count, uint32_t &time) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).GetCount246(count, time); });
}

}  // namespace qzsett
