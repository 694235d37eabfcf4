// Group "VDI guests and templates" of the command catalogue (rules:
// qzsett/Catalogue.h), with the persistent users a site keeps. "Ret" and
// "DBSucc" are the service's answers, handed out as they come.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzsett/Export.h"
#include "qzsett/PropertySet.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API VdiGuestCommands {
 public:
  explicit VdiGuestCommands(Session &session) : m_session(session) {}

  Status IsGuestAgentAlive(const GuestRef &guest, uint32_t *ret);  // 500
  Status IsGuestAvailableForTemplateConversion(const GuestRef &guest, uint32_t *dbSucc,
                                               uint32_t *ret);  // 502
  // 504, by host and guest id ("State" and "Ret"), and by persistent-guest id.
  Status IsGuestInDb(const GuestRef &guest, uint32_t *state, uint32_t *ret);
  Status IsGuestInDb(uint32_t siteId, uint32_t prstId, uint32_t *ret);
  Status IsGuestNameInUse(uint32_t siteId, uint32_t hstId, const std::string &gstName,
                          uint32_t *ret);  // 506
  Status IsTemplateInMaintenanceModeByGuestId(const GuestRef &guest, uint32_t *dbSucc,
                                              uint32_t *ret);     // 508
  Status FindByGuestId(const GuestRef &guest, uint32_t *prstId);  // 510
  // 512: the guests' ids are asked for and read only with query.NeedGstIDs.
  Status GetCreatedGuests(const CreatedGuestsQuery &query, CreatedGuests *guests);
  // 514: "DBSucc" (0 when the reply has none) and "PrstGstInfo".
  Status GetAllInfo(uint32_t siteId, uint32_t prstId, uint32_t *dbSucc, PropertySet *info);
  Status GetAgentVersion(const GuestRef &guest, std::string *agentVersion);       // 518
  Status IsAnyCloneInProgress(uint32_t siteId, uint32_t tmpltId, uint32_t *ret);  // 520
  // 522: the template's id (it travels as "AgntVer") and "DBSucc".
  Status GetTemplateId(uint32_t siteId, uint32_t prstId, uint32_t *tmpltId, uint32_t *dbSucc);
  Status ClearGuestAgentVersion(const GuestRef &guest, uint32_t *ret);  // 524

  // 627: the site's persistent users become the session's (replacing the
  // last list); *ids receives their numbers. Hand them out with
  // TakePersistentUser (index from 1).
  Status GetPersistentUsers(uint32_t siteId, std::vector<uint32_t> *ids);
  // False, with *user untouched, when there is no (non-empty) user of index;
  // each user is handed out once.
  bool TakePersistentUser(uint32_t index, PropertySet *user);
  Status DeletePersistentUsers(uint32_t siteId, const std::vector<uint32_t> &ids);  // 629
  Status GetGuestsUpdateNeeded(uint32_t siteId, const std::string &agentVersion,
                               PropertySet *data);  // 642

 private:
  Session &m_session;
};

}  // namespace qzsett
