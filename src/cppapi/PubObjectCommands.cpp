#include "qzsett/PubObjectCommands.h"

#include "client/catalogue/PubObjectCommands.h"
#include "cppapi/Internal.h"
#include "cppapi/RecordConv.h"

namespace qzsett {

using detail::Call;
using detail::ObjectOut;
using Commands = qz::client::catalogue::PubObjectCommands;

Status PubObjectCommands::CreatePubObj(uint32_t parentId, uint32_t pubType, uint32_t previous,
                                       uint32_t iconId, uint32_t &id, SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!s.CreatePubObj(parentId, pubType, previous, iconId, id, o.o())) return false;
    o.Commit();
    return true;
  });
}

Status PubObjectCommands::GetPubObj(uint32_t id, uint32_t lock, uint32_t doNotGetData, uint32_t extraInfo,
                                    SettObject &obj, uint32_t &parentId, uint32_t &previous,
                                    uint32_t &iconId) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!s.GetPubObj(id, lock, doNotGetData, extraInfo, o.o(), parentId, previous, iconId)) return false;
    o.Commit();
    return true;
  });
}

Status PubObjectCommands::EnumPubObjs(uint32_t parentId, IdList &ids) {
  return Call(m_session, [&](SettingsSession &s) { return s.EnumPubObjs(parentId, ids); });
}

Status PubObjectCommands::UpdatePubObj(uint32_t id, uint32_t iconId, uint32_t unlock, SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!Commands(s).UpdatePubObj(id, iconId, unlock, o.o())) return false;
    o.Commit();
    return true;
  });
}

Status PubObjectCommands::LockPubObj(uint32_t id, uint32_t pubLockType) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).LockPubObj(id, pubLockType); });
}

Status PubObjectCommands::UnlockPubObj(uint32_t id, uint32_t pubLockType) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).UnlockPubObj(id, pubLockType); });
}

Status PubObjectCommands::MovePubObj(const PubObjMove &move) {
  return Call(m_session, [&](SettingsSession &s) {
    return Commands(s).MovePubObj({move.MoveID, move.DragFolderID, move.DragPrevID, move.DragNextID,
                                   move.DropFolderID, move.DropPrevID, move.DropNextID});
  });
}

Status PubObjectCommands::PlacePubObj(uint32_t id, uint32_t parentId, uint32_t previous, uint32_t dragNextId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).PlacePubObj(id, parentId, previous, dragNextId); });
}

Status PubObjectCommands::CheckPubFolder(uint32_t parentId, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).CheckPubFolder(parentId, ret); });
}

}  // namespace qzsett
