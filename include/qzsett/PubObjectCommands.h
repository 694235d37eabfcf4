// Group "published objects" (table 17: folders, applications, desktops) of
// the command catalogue (rules: qzsett/Catalogue.h).
#pragma once

#include <cstdint>

#include "qzsett/Export.h"
#include "qzsett/Options.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API PubObjectCommands {
 public:
  explicit PubObjectCommands(Session &session) : m_session(session) {}

  // 42, option id: a published object of pubType at obj's place (ParentID,
  // Previous) with obj's IconID. Outputs as for ObjectCommands::CreateObj.
  Status CreatePubObj(uint32_t pubType, const PubObject &obj, const CreateOptions &options,
                      uint32_t *id, Audit *audit);
  // 46, options lock, withoutData and withAudit. Without lock an object of
  // an enumerated folder comes from the cache, once.
  Status GetPubObj(uint32_t id, const GetOptions &options, PubObject *obj);
  Status EnumPubObjs(uint32_t parentId, IdList *ids);  // 48
  // 44, option keepLocked: the object with its audit and obj's IconID.
  // *audit as for ObjectCommands::UpdateObj.
  Status UpdatePubObj(uint32_t id, const PubObject &obj, const UpdateOptions &options,
                      Audit *audit);
  Status LockPubObj(uint32_t id, uint32_t pubLockType);     // 109
  Status UnlockPubObj(uint32_t id, uint32_t pubLockType);   // 111
  Status MovePubObj(const PubObjMove &move);                // 124
  Status PlacePubObj(const PubObjPlace &place);             // 134
  Status CheckPubFolder(uint32_t parentId, uint32_t *ret);  // 142: "Ret"

 private:
  Session &m_session;
};

}  // namespace qzsett
