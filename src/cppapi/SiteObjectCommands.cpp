#include "qzsett/SiteObjectCommands.h"

#include "client/catalogue/SiteObjectCommands.h"
#include "cppapi/Internal.h"
#include "cppapi/RecordConv.h"

namespace qzsett {

using detail::Call;
using detail::ObjectOut;
using detail::TextOut;
using Commands = qz::client::catalogue::SiteObjectCommands;

Status SiteObjectCommands::GetSiteObj(uint32_t id, uint32_t siteId, uint32_t lock, uint32_t extraInfo,
                                      SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!Commands(s).GetSiteObj(id, siteId, lock, extraInfo, o.o())) return false;
    o.Commit();
    return true;
  });
}

Status SiteObjectCommands::CreateSiteObj(uint32_t unlock, uint32_t siteId, uint32_t id, SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!Commands(s).CreateSiteObj(unlock, siteId, id, o.o())) return false;
    o.Commit();
    return true;
  });
}

Status SiteObjectCommands::UpdateSiteObj(uint32_t id, SettObject &obj, uint32_t sendUnlock) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!Commands(s).UpdateSiteObj(id, o.o(), sendUnlock)) return false;
    o.Commit();
    return true;
  });
}

Status SiteObjectCommands::SiteObjExists(uint32_t siteId, uint32_t id, uint32_t &found) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).SiteObjExists(siteId, id, found); });
}

Status SiteObjectCommands::LockSiteObj(uint32_t id, uint32_t siteId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).LockSiteObj(id, siteId); });
}

Status SiteObjectCommands::UnlockSiteObj(uint32_t id, uint32_t siteId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).UnlockSiteObj(id, siteId); });
}

Status SiteObjectCommands::GetSiteObjLockOwner(uint32_t id, uint32_t siteId, std::string &owner) {
  return Call(m_session, [&](SettingsSession &s) {
    TextOut o(owner);
    if (!Commands(s).GetSiteObjLockOwner(id, siteId, o.w())) return false;
    o.Commit();
    return true;
  });
}

Status SiteObjectCommands::IsSiteObjLocked(uint32_t id, uint32_t siteId, bool &locked) {
  locked = false;
  return Call(m_session, [&](SettingsSession &s) {
    int32_t l = 0;
    const bool ok = Commands(s).IsSiteObjLocked(id, siteId, l);
    locked = l != 0;
    return ok;
  });
}

}  // namespace qzsett
