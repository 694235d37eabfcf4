// Catalogue group "VDI guests and templates": "HstID" a host, "GstID" a
// guest (as text), "PrstID" a persistent guest, "TmpltID" a template; and
// the persistent users a site keeps, which the session hands out one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/SettingsSession.h"

namespace qz::client::catalogue {

// The guest a command is about: site, host and the guest's id text.
struct GuestRef {
  uint32_t SiteID = 0;
  uint32_t HstID = 0;
  std::u16string GstID;
};

class VdiGuestCommands {
 public:
  explicit VdiGuestCommands(SettingsSession &session) : m_session(session) {}

  bool IsGuestAgentAlive(const GuestRef &guest, uint32_t &ret);  // 500
  bool IsGuestAvailableForTemplateConversion(const GuestRef &guest, uint32_t &dbSucc,
                                             uint32_t &ret);  // 502
  // 504, by host and guest id ("State" and "Ret")...
  bool IsGuestInDb(const GuestRef &guest, uint32_t &state, uint32_t &ret);
  // ...and by persistent-guest id ("Ret" only).
  bool IsGuestInDb(uint32_t siteId, uint32_t prstId, uint32_t &ret);
  bool IsGuestNameInUse(uint32_t siteId, uint32_t hstId, const std::u16string &gstName,
                        uint32_t &ret);  // 506
  bool IsTemplateInMaintenanceModeByGuestId(const GuestRef &guest, uint32_t &dbSucc,
                                            uint32_t &ret);          // 508
  bool FindByGuestId(const GuestRef &guest, uint32_t &prstId);       // 510
  // 512: the guest ids ("ArrGstIDs") are asked for and read only with needGstIds.
  bool GetCreatedGuests(uint32_t siteId, uint32_t hstId, bool needGstIds, uint32_t tmpltId,
                        std::vector<uint32_t> &prstIds, std::vector<std::u16string> &gstIds,
                        uint32_t &dbSucc);
  // 514: dbSucc is 0 before anything else, whatever the outcome.
  bool GetAllInfo(uint32_t siteId, uint32_t prstId, uint32_t &dbSucc, CPropertySetPtr &info);
  bool GetAgentVersion(const GuestRef &guest, std::u16string &agentVersion);          // 518
  bool IsAnyCloneInProgress(uint32_t siteId, uint32_t tmpltId, uint32_t &ret);        // 520
  // 522: the template id comes back under "AgntVer".
  bool GetTemplateId(uint32_t siteId, uint32_t prstId, uint32_t &tmpltId, uint32_t &dbSucc);
  bool ClearGuestAgentVersion(const GuestRef &guest, uint32_t &ret);                  // 524
  // 627: the reply's "Data" becomes the session's persistent users (emptied
  // first); ids receives the numbers of the "ID" text (split at ";").
  bool GetPersistentUsers(uint32_t siteId, std::vector<uint32_t> &ids);
  // The persistent user "PersUser%04u" of index, moved out of the session.
  // False, with user untouched, when there is no such user or it is empty.
  bool TakePersistentUser(uint32_t index, CPropertySetPtr &user);
  bool DeletePersistentUsers(uint32_t siteId, const std::vector<uint32_t> &ids);      // 629
  bool GetGuestsUpdateNeeded(uint32_t siteId, const std::u16string &agentVersion,
                             CPropertySetPtr &data);                                  // 642

 private:
  SettingsSession &m_session;
};

}  // namespace qz::client::catalogue
