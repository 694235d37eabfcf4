// Published objects beyond create, get and update: their locks (109, 111),
// moving and placing them in the folder tree (124, 134) and asking whether
// a folder holds anything (142).
#include "commands/CommandCall.h"

namespace qzsettd {

bool CommandProcessor::Call::PlacePub(ObjectRecord &record, uint32_t parentId, uint32_t previous) {
  // The new folder must exist and must not lie inside the object itself.
  for (uint32_t ancestor = parentId; ancestor != 0;) {
    if (ancestor == record.id) {
      Fail(kErrInvalidRequest, "A folder cannot move into itself.");
      return false;
    }
    ObjectRecord folder;
    if (!LoadObject(kTablePublished, ancestor, folder)) return false;
    ancestor = folder.parentId;
  }
  if (previous != 0) {
    ObjectRecord sibling;
    if (previous == record.id || !LoadObject(kTablePublished, previous, sibling)) {
      Fail(kErrInvalidRequest, "Object " + std::to_string(previous) + " cannot precede object " +
                                   std::to_string(record.id) + ".");
      return false;
    }
    if (sibling.parentId != parentId) {
      Fail(kErrInvalidRequest, "Object " + std::to_string(previous) + " is not in folder " +
                                   std::to_string(parentId) + ".");
      return false;
    }
  }
  if (!CheckNotLockedByOther(kTablePublished, record.id)) return false;
  const ObjectRecord before = record;
  record.parentId = parentId;
  record.previous = previous;
  return UnlinkPub(before) && StoreUpdate(record, false) && LinkPub(record);
}

void CommandProcessor::Call::LockPubObj() {
  uint32_t id = 0;
  if (!U32("ID", id)) return;
  // Every lock type takes the object's one lock.
  ObjectRecord record;
  if (!LoadObject(kTablePublished, id, record)) return;
  TakeLock(kTablePublished, id);
}

void CommandProcessor::Call::UnlockPubObj() {
  uint32_t id = 0;
  if (!U32("ID", id)) return;
  if (!CheckNotLockedByOther(kTablePublished, id)) return;
  ReleaseOwnLock(kTablePublished, id);
}

void CommandProcessor::Call::MovePubObj() {
  uint32_t id = 0, dropFolder = 0, dropPrevious = 0, dropNext = 0, dragFolder = 0;
  if (!U32("MoveID", id) || !U32("DropFolderID", dropFolder)) return;
  OptU32("DropPrevID", dropPrevious);
  OptU32("DropNextID", dropNext);
  ObjectRecord record;
  if (!LoadObject(kTablePublished, id, record)) return;
  // The drag side says where the client saw the object; a different folder
  // means its view is out of date.
  if (OptU32("DragFolderID", dragFolder) && dragFolder != record.parentId) {
    Fail(kErrInvalidRequest, "Object " + std::to_string(id) + " is no longer in folder " +
                                 std::to_string(dragFolder) + ".");
    return;
  }
  if (dropPrevious == 0 && dropNext != 0) {
    // Dropped in front of an object: after the one before it.
    ObjectRecord next;
    if (!LoadObject(kTablePublished, dropNext, next)) return;
    if (next.parentId != dropFolder) {
      Fail(kErrInvalidRequest, "Object " + std::to_string(dropNext) + " is not in folder " +
                                   std::to_string(dropFolder) + ".");
      return;
    }
    dropPrevious = next.previous == id ? record.previous : next.previous;
  }
  PlacePub(record, dropFolder, dropPrevious);
}

void CommandProcessor::Call::PlacePubObj() {
  uint32_t id = 0, parent = 0, previous = 0;
  if (!U32("ID", id) || !U32("ParentID", parent)) return;
  OptU32("Previous", previous);
  ObjectRecord record;
  if (!LoadObject(kTablePublished, id, record)) return;
  PlacePub(record, parent, previous);
}

void CommandProcessor::Call::CheckPubFolder() {
  uint32_t parent = 0;
  if (!U32("ParentID", parent)) return;
  ObjectRecord folder;
  if (parent != 0 && !LoadObject(kTablePublished, parent, folder)) return;
  bool hasChildren = false;
  if (!m_store.HasChildren(parent, hasChildren)) return FailStore();
  Reply().SetUInt32("Ret", hasChildren ? 1 : 0);
}

}  // namespace qzsettd
