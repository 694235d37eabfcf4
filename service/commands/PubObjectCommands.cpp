// Published objects (table 17): folders, applications and desktops in a
// tree. Each object names its folder ("ParentID") and the sibling before it
// ("Previous", 0 for the first), so the order of a folder is a chain.
#include <map>
#include <set>

#include "commands/CommandCall.h"

namespace qzsettd {

namespace {
constexpr uint32_t kNoId = 0xFFFFFFFF;
}

bool CommandProcessor::Call::OrderedChildren(uint32_t parentId, std::vector<ObjectRecord> &out) {
  std::vector<ObjectRecord> children;
  if (!m_store.ListChildren(parentId, children)) {
    FailStore();
    return false;
  }
  // Walk the chain from its head; whatever a broken chain leaves over
  // follows in id order, so no object ever disappears from a listing.
  std::multimap<uint32_t, size_t> byPrevious;
  for (size_t i = 0; i < children.size(); ++i) byPrevious.emplace(children[i].previous, i);
  std::vector<bool> taken(children.size(), false);
  out.clear();
  uint32_t current = 0;
  for (;;) {
    auto range = byPrevious.equal_range(current);
    size_t next = children.size();
    for (auto it = range.first; it != range.second; ++it)
      if (!taken[it->second]) {
        next = it->second;
        break;
      }
    if (next == children.size()) break;
    taken[next] = true;
    out.push_back(children[next]);
    current = children[next].id;
  }
  for (size_t i = 0; i < children.size(); ++i)
    if (!taken[i]) out.push_back(children[i]);
  return true;
}

bool CommandProcessor::Call::UnlinkPub(const ObjectRecord &record) {
  uint32_t successor = 0;
  if (!m_store.FindSuccessor(record.parentId, record.id, record.id, successor) ||
      (successor != 0 && !m_store.SetPrevious(successor, record.previous))) {
    FailStore();
    return false;
  }
  return true;
}

bool CommandProcessor::Call::LinkPub(ObjectRecord &record) {
  // The sibling that will follow the object: found through the chain's
  // index, so placing costs the same in a folder of any size.
  uint32_t successor = 0;
  bool known = record.previous == 0;
  if (!known) {
    ObjectRecord previous;
    const StoreStatus found = m_store.GetObject(kTablePublished, record.previous, previous);
    if (found == StoreStatus::kFailed) {
      FailStore();
      return false;
    }
    known = found == StoreStatus::kOk && previous.id != record.id &&
            previous.parentId == record.parentId;
  }
  if (known) {
    if (!m_store.FindSuccessor(record.parentId, record.previous, record.id, successor)) {
      FailStore();
      return false;
    }
  } else {
    // An unknown previous sibling puts the object last. The stored record
    // may name a sibling already; pointing it at itself keeps it out of
    // the walk.
    std::vector<ObjectRecord> siblings;
    if (!m_store.SetPrevious(record.id, record.id) || !OrderedChildren(record.parentId, siblings)) {
      if (!Failed()) FailStore();
      return false;
    }
    record.previous = 0;
    for (const ObjectRecord &s : siblings)
      if (s.id != record.id) record.previous = s.id;
  }
  if (!m_store.SetPrevious(record.id, record.previous) ||
      (successor != 0 && !m_store.SetPrevious(successor, record.id))) {
    FailStore();
    return false;
  }
  return true;
}

void CommandProcessor::Call::GetPubObj() {
  uint32_t id = 0, lock = 0, noData = 0;
  if (!U32("ID", id)) return;
  OptU32("Lock", lock);
  OptU32("DoNotGetData", noData);
  ObjectRecord record;
  if (!LoadObject(kTablePublished, id, record)) return;
  if (lock != 0 && !TakeLock(kTablePublished, id)) return;
  PutObject(Reply(), record, true, noData == 0);
  PutPubFields(Reply(), record);
}

void CommandProcessor::Call::CreatePubObj() {
  ObjectRecord record;
  uint32_t wanted = kNoId;
  record.table = kTablePublished;
  OptU32("ParentID", record.parentId);
  OptU32("PubType", record.pubType);
  OptU32("Previous", record.previous);
  OptU32("IconID", record.iconId);
  OptU32("SiteID", record.siteId);
  OptU32("Flags", record.flags);
  if (!NameText("Name", false, record.name) || !ObjectData(m_request, true, record.data)) return;
  OptU32("NewObjID", wanted);
  record.id = wanted == kNoId ? 0 : wanted;
  if (!CreateObject(record, false)) return;
  Reply().SetWString("AdminCreate", Wide(record.adminCreate));
  Reply().SetUInt32("TimeCreate", record.timeCreate);
  Reply().SetWString("AdminLastMod", Wide(record.adminLastMod));
  Reply().SetUInt32("TimeLastMod", record.timeLastMod);
  Reply().SetUInt32("NewObjID", record.id);
}

void CommandProcessor::Call::UpdatePubObj() {
  uint32_t id = 0, unlock = 1;
  if (!U32("ID", id)) return;
  ObjectRecord record;
  if (!LoadObject(kTablePublished, id, record)) return;
  OptU32("IconID", record.iconId);
  OptU32("SiteID", record.siteId);
  OptU32("Flags", record.flags);
  if (!NameText("Name", false, record.name) || !ObjectData(m_request, false, record.data)) return;
  OptU32("Unlock", unlock);
  if (!StoreUpdate(record, unlock != 0)) return;
  Reply().SetWString("AdminLastMod", Wide(record.adminLastMod));
  Reply().SetUInt32("TimeLastMod", record.timeLastMod);
}

}  // namespace qzsettd
