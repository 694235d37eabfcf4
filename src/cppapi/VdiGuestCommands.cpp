#include "qzsett/VdiGuestCommands.h"

#include "client/catalogue/VdiGuestCommands.h"
#include "cppapi/Internal.h"

namespace qzsett {

using detail::Call;
using detail::TextOut;
using detail::Wide;
using Commands = qz::client::catalogue::VdiGuestCommands;

namespace {

qz::client::catalogue::GuestRef Own(const GuestRef &guest) {
  return {guest.SiteID, guest.HstID, Wide(guest.GstID)};
}

}  // namespace

Status VdiGuestCommands::IsGuestAgentAlive(const GuestRef &guest, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).IsGuestAgentAlive(Own(guest), ret); });
}

Status VdiGuestCommands::IsGuestAvailableForTemplateConversion(const GuestRef &guest, uint32_t &dbSucc,
                                                               uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return Commands(s).IsGuestAvailableForTemplateConversion(Own(guest), dbSucc, ret);
  });
}

Status VdiGuestCommands::IsGuestInDb(const GuestRef &guest, uint32_t &state, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).IsGuestInDb(Own(guest), state, ret); });
}

Status VdiGuestCommands::IsGuestInDb(uint32_t siteId, uint32_t prstId, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).IsGuestInDb(siteId, prstId, ret); });
}

Status VdiGuestCommands::IsGuestNameInUse(uint32_t siteId, uint32_t hstId, const std::string &gstName,
                                          uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).IsGuestNameInUse(siteId, hstId, Wide(gstName), ret); });
}

Status VdiGuestCommands::IsTemplateInMaintenanceModeByGuestId(const GuestRef &guest, uint32_t &dbSucc,
                                                              uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return Commands(s).IsTemplateInMaintenanceModeByGuestId(Own(guest), dbSucc, ret);
  });
}

Status VdiGuestCommands::FindByGuestId(const GuestRef &guest, uint32_t &prstId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).FindByGuestId(Own(guest), prstId); });
}

Status VdiGuestCommands::GetCreatedGuests(uint32_t siteId, uint32_t hstId, bool needGstIds, uint32_t tmpltId,
                                          std::vector<uint32_t> &prstIds, std::vector<std::string> &gstIds,
                                          uint32_t &dbSucc) {
  return Call(m_session, [&](SettingsSession &s) {
    std::vector<std::u16string> own;
    for (const std::string &id : gstIds) own.push_back(Wide(id));
    const std::vector<std::u16string> before = own;
    if (!Commands(s).GetCreatedGuests(siteId, hstId, needGstIds, tmpltId, prstIds, own, dbSucc)) return false;
    if (own != before) {
      gstIds.clear();
      for (const std::u16string &id : own) gstIds.push_back(detail::Utf8(id));
    }
    return true;
  });
}

Status VdiGuestCommands::GetAllInfo(uint32_t siteId, uint32_t prstId, uint32_t &dbSucc, PropertySet &info) {
  dbSucc = 0;
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr own;
    if (!Commands(s).GetAllInfo(siteId, prstId, dbSucc, own)) return false;
    detail::SetOut(own, info);
    return true;
  });
}

Status VdiGuestCommands::GetAgentVersion(const GuestRef &guest, std::string &agentVersion) {
  return Call(m_session, [&](SettingsSession &s) {
    TextOut v(agentVersion);
    if (!Commands(s).GetAgentVersion(Own(guest), v.w())) return false;
    v.Commit();
    return true;
  });
}

Status VdiGuestCommands::IsAnyCloneInProgress(uint32_t siteId, uint32_t tmpltId, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).IsAnyCloneInProgress(siteId, tmpltId, ret); });
}

Status VdiGuestCommands::GetTemplateId(uint32_t siteId, uint32_t prstId, uint32_t &tmpltId, uint32_t &dbSucc) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).GetTemplateId(siteId, prstId, tmpltId, dbSucc); });
}

Status VdiGuestCommands::ClearGuestAgentVersion(const GuestRef &guest, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).ClearGuestAgentVersion(Own(guest), ret); });
}

Status VdiGuestCommands::GetPersistentUsers(uint32_t siteId, std::vector<uint32_t> &ids) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).GetPersistentUsers(siteId, ids); });
}

bool VdiGuestCommands::TakePersistentUser(uint32_t index, PropertySet &user) {
  try {
    CPropertySetPtr own;
    if (!Commands(detail::SessionAccess::Get(m_session)).TakePersistentUser(index, own)) return false;
    user = detail::PropertySetAccess::Copy(own);
    return true;
  } catch (...) {
    return false;
  }
}

Status VdiGuestCommands::DeletePersistentUsers(uint32_t siteId, const std::vector<uint32_t> &ids) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).DeletePersistentUsers(siteId, ids); });
}

Status VdiGuestCommands::GetGuestsUpdateNeeded(uint32_t siteId, const std::string &agentVersion,
                                               PropertySet &data) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr own;
    if (!Commands(s).GetGuestsUpdateNeeded(siteId, Wide(agentVersion), own)) return false;
    detail::SetOut(own, data);
    return true;
  });
}

}  // namespace qzsett
