#include "qzsett/PubObjectCommands.h"

#include "cppapi/CommandExchange.h"
#include "cppapi/RecordConv.h"
#include "model/Exchange.h"

namespace qzsett {

using detail::Call;
using detail::ObjectOut;
using detail::Put;
using detail::ReadU32;
using detail::Request;
using detail::Run;

namespace {

bool PubLock(SettingsSession &session, uint16_t command, uint32_t id, uint32_t pubLockType) {
  Request request;
  request.U32("ID", id).U32("PubLockType", pubLockType);
  CPropertySetPtr reply;
  return Run(session, request, command, reply);
}

}  // namespace

Status PubObjectCommands::CreatePubObj(uint32_t pubType, const PubObject &obj,
                                       const CreateOptions &options, uint32_t *id, Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::CSettObj o = detail::ToSession(obj);
    uint32_t newId = options.id;
    if (!s.CreatePubObj(obj.ParentID, pubType, obj.Previous, obj.IconID, newId, o)) return false;
    Put(id, newId);
    Put(audit, detail::AuditOf(o));
    return true;
  });
}

Status PubObjectCommands::GetPubObj(uint32_t id, const GetOptions &options, PubObject *obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut<PubObject> o(obj);
    PubObject place = obj ? *obj : PubObject();
    if (!s.GetPubObj(id, options.lock, options.withoutData, options.withAudit, o.o(),
                     place.ParentID, place.Previous, place.IconID))
      return false;
    o.Commit();
    if (obj) {
      obj->ParentID = place.ParentID;
      obj->Previous = place.Previous;
      obj->IconID = place.IconID;
    }
    return true;
  });
}

Status PubObjectCommands::EnumPubObjs(uint32_t parentId, IdList *ids) {
  return Call(m_session, [&](SettingsSession &s) {
    IdList found;
    if (!s.EnumPubObjs(parentId, found)) return false;
    Put(ids, std::move(found));
    return true;
  });
}

Status PubObjectCommands::UpdatePubObj(uint32_t id, const PubObject &obj,
                                       const UpdateOptions &options, Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::CSettObj o = detail::ToSession(obj);
    Request request;
    request.U32("ID", id).U32("IconID", obj.IconID).Flag("Unlock", !options.keepLocked);
    o.ExchangeObject(request.Get(), qz::model::ModeWriteAll, true);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_UPDATEPUBOBJ, reply)) return false;
    o.ExchangeAuditModify(reply, qz::model::ModeRead);
    s.DropCachedObject(kTablePublished, id);
    Put(audit, detail::AuditOf(o));
    return true;
  });
}

Status PubObjectCommands::LockPubObj(uint32_t id, uint32_t pubLockType) {
  return Call(m_session, [&](SettingsSession &s) {
    return PubLock(s, qz::REMOTESETT_CMD_LOCKPUBOBJ, id, pubLockType);
  });
}

Status PubObjectCommands::UnlockPubObj(uint32_t id, uint32_t pubLockType) {
  return Call(m_session, [&](SettingsSession &s) {
    return PubLock(s, qz::REMOTESETT_CMD_UNLOCKPUBOBJ, id, pubLockType);
  });
}

Status PubObjectCommands::MovePubObj(const PubObjMove &move) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("MoveID", move.MoveID)
        .U32("DragFolderID", move.DragFolderID)
        .U32("DragPrevID", move.DragPrevID)
        .U32("DragNextID", move.DragNextID)
        .U32("DropFolderID", move.DropFolderID)
        .U32("DropPrevID", move.DropPrevID)
        .U32("DropNextID", move.DropNextID);
    CPropertySetPtr reply;
    return Run(s, request, qz::REMOTESETT_CMD_MOVEPUBOBJ, reply);
  });
}

Status PubObjectCommands::PlacePubObj(const PubObjPlace &place) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("ID", place.ID)
        .U32("ParentID", place.ParentID)
        .U32("Previous", place.Previous)
        .U32("DragNextID", place.DragNextID);
    CPropertySetPtr reply;
    return Run(s, request, qz::REMOTESETT_CMD_PLACEPUBOBJ, reply);
  });
}

Status PubObjectCommands::CheckPubFolder(uint32_t parentId, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("ParentID", parentId);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_CHECKPUBFOLDER, reply)) return false;
    ReadU32(reply, "Ret", ret);
    return true;
  });
}

}  // namespace qzsett
