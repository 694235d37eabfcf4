// Catalogue group "published objects": update, publish locks, moving and
// placing in the folder tree. Create (42), get (46) and enumerate (48) are
// SettingsSession operations.
#pragma once

#include <cstdint>

#include "client/SettObj.h"
#include "client/SettingsSession.h"

namespace qz::client::catalogue {

// A drag from one folder position to another (command 124).
struct PubObjMove {
  uint32_t MoveID = 0;
  uint32_t DragFolderID = 0;
  uint32_t DragPrevID = 0;
  uint32_t DragNextID = 0;
  uint32_t DropFolderID = 0;
  uint32_t DropPrevID = 0;
  uint32_t DropNextID = 0;
};

class PubObjectCommands {
 public:
  explicit PubObjectCommands(SettingsSession &session) : m_session(session) {}

  // 44: the object with audit; drops the cached copy when table 17 is cached.
  bool UpdatePubObj(uint32_t id, uint32_t iconId, uint32_t unlock, CSettObj &obj);
  bool LockPubObj(uint32_t id, uint32_t pubLockType);    // 109
  bool UnlockPubObj(uint32_t id, uint32_t pubLockType);  // 111
  bool MovePubObj(const PubObjMove &move);               // 124
  bool PlacePubObj(uint32_t id, uint32_t parentId, uint32_t previous, uint32_t dragNextId);  // 134
  bool CheckPubFolder(uint32_t parentId, uint32_t &ret);  // 142

 private:
  SettingsSession &m_session;
};

}  // namespace qz::client::catalogue
