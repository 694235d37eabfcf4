// Group "published objects" (table 17: folders, applications, desktops) of
// the command catalogue.
#pragma once

#include <cstdint>

#include "qzsett/Export.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API PubObjectCommands {
 public:
  explicit PubObjectCommands(Session &session) : m_session(session) {}

  // 42: id in: the wanted id or kNoId; out: the new id.
  Status CreatePubObj(uint32_t parentId, uint32_t pubType, uint32_t previous, uint32_t iconId,
                      uint32_t &id, SettObject &obj);
  // 46: with lock 0 an object of an enumerated folder comes from the cache, once.
  Status GetPubObj(uint32_t id, uint32_t lock, uint32_t doNotGetData, uint32_t extraInfo,
                   SettObject &obj, uint32_t &parentId, uint32_t &previous, uint32_t &iconId);
  Status EnumPubObjs(uint32_t parentId, IdList &ids);  // 48
  // 44: the object with its audit; unlock 1 releases the lock.
  Status UpdatePubObj(uint32_t id, uint32_t iconId, uint32_t unlock, SettObject &obj);
  Status LockPubObj(uint32_t id, uint32_t pubLockType);    // 109
  Status UnlockPubObj(uint32_t id, uint32_t pubLockType);  // 111
  Status MovePubObj(const PubObjMove &move);               // 124
  Status PlacePubObj(uint32_t id, uint32_t parentId, uint32_t previous, uint32_t dragNextId);  // 134
  Status CheckPubFolder(uint32_t parentId, uint32_t &ret);  // 142

 private:
  Session &m_session;
};

}  // namespace qzsett
