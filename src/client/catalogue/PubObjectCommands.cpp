/*
 * Builds the request sets for published-object commands and runs each through the shared Run
 * exchange with the session. Each reads back only the value it needs. Lock and unlock share one
 * helper and differ only in command number. UpdatePubObj writes the whole object into the request;
 * after success it reads the modify audit back into the same object and drops the session's cached
 * copy of that id.
 */
#include "client/catalogue/PubObjectCommands.h"

#include "client/catalogue/CommandExchange.h"

namespace qz::client::catalogue {

namespace {


// Sends the id and lock type. The reply holds nothing that is read, so the result is just Run's
// success.
bool PubLock(SettingsSession &session, uint16_t command, uint32_t id, uint32_t pubLockType) {
  Request request;
  request.U32("ID", id).U32("PubLockType", pubLockType);
  CPropertySetPtr reply;
  return Run(session, request, command, reply);
}

}  // namespace

bool PubObjectCommands::UpdatePubObj(uint32_t id, uint32_t iconId, uint32_t unlock, CSettObj &obj) {
  Request request;
  request.U32("ID", id).U32("IconID", iconId).U32("Unlock", unlock);
  obj.ExchangeObject(request.Get(), model::ModeWriteAll, true);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_UPDATEPUBOBJ, reply)) return false;
  // Audit and cache are touched only after a successful run, so a failed update leaves both the
  // object's audit and the cache as they were.
  obj.ExchangeAuditModify(reply, model::ModeRead);
  // After the update, the cache no longer holds the copy from before it.
  m_session.DropCachedObject(kTablePublished, id);
  return true;
}

bool PubObjectCommands::LockPubObj(uint32_t id, uint32_t pubLockType) {
  return PubLock(m_session, REMOTESETT_CMD_LOCKPUBOBJ, id, pubLockType);
}

bool PubObjectCommands::UnlockPubObj(uint32_t id, uint32_t pubLockType) {
  return PubLock(m_session, REMOTESETT_CMD_UNLOCKPUBOBJ, id, pubLockType);
}

bool PubObjectCommands::MovePubObj(const PubObjMove &move) {
  Request request;
  request.U32("MoveID", move.MoveID)
      .U32("DragFolderID", move.DragFolderID)
      .U32("DragPrevID", move.DragPrevID)
      .U32("DragNextID", move.DragNextID)
      .U32("DropFolderID", move.DropFolderID)
      .U32("DropPrevID", move.DropPrevID)
      .U32("DropNextID", move.DropNextID);
  CPropertySetPtr reply;
  return Run(m_session, request, REMOTESETT_CMD_MOVEPUBOBJ, reply);
}

bool PubObjectCommands::PlacePubObj(uint32_t id, uint32_t parentId, uint32_t previous,
                                    uint32_t dragNextId) {
  Request request;
  request.U32("ID", id).U32("ParentID", parentId).U32("Previous", previous).U32("DragNextID", dragNextId);
  CPropertySetPtr reply;
  return Run(m_session, request, REMOTESETT_CMD_PLACEPUBOBJ, reply);
}

bool PubObjectCommands::CheckPubFolder(uint32_t parentId, uint32_t &ret) {
  Request request;
  request.U32("ParentID", parentId);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_CHECKPUBFOLDER, reply)) return false;
  // ret is written only when the command succeeded, so a failure leaves the caller's value
  // unchanged.
  ReadU32(reply, "Ret", ret);
  return true;
}

}  // namespace qz::client::catalogue
