// Update batches (command 56): every job of the batch is applied in one
// transaction; the first job that fails rolls all of them back.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "commands/CommandCall.h"
#include "common/Decimal.h"
#include "store/StoreXml.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// All bits set; a create job that sends this as "ID" gets id 0, which lets CreateObject choose the
// id.
constexpr uint32_t kNoId = 0xFFFFFFFF;
// Value-job "Action" codes: kValueStore stores "Data", kValueDefault deletes the stored value, and
// any other code fails the job.
constexpr uint32_t kValueStore = 2;
constexpr uint32_t kValueDefault = 4;
// Published-object "Action" codes; any other code fails the job as unknown.
constexpr uint32_t kPubCreate = 1;
constexpr uint32_t kPubUpdate = 2;
constexpr uint32_t kPubDelete = 3;

// "JobEnt" followed by a decimal job number.
bool JobNumber(const std::string &name, uint32_t &number) {
  static const std::string kPrefix = "JobEnt";
  // The suffix must be 1 to 9 characters, so "JobEnt" alone and ten-digit numbers are rejected
  // before parsing; nine digits always fit in uint32_t. Example: "JobEnt12" gives 12.
  if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 9 ||
      name.compare(0, kPrefix.size(), kPrefix) != 0)
    return false;
  return ParseDecimal(std::string_view(name).substr(kPrefix.size()), number);
}

}  // namespace

void CommandProcessor::Call::CommitUpdate() {
  // Entries stand in name order (JobEnt1, JobEnt10, JobEnt2); jobs run in
  // the order of their numbers.
  std::vector<std::pair<uint32_t, CPropertySetPtr>> jobs;
  for (const auto &entry : m_request->GetEntries()) {
    uint32_t number = 0;
    // Entries not named like a job are skipped, so the batch may carry other keys.
    if (!JobNumber(entry.first, number)) continue;
    if (!entry.second.NestedSet()) {
      Fail(kErrInvalidRequest, "Job " + entry.first + " is not a set.");
      return;
    }
    jobs.emplace_back(number, entry.second.NestedSet());
  }
  // Sorted by number, so JobEnt2 runs before JobEnt10; stable, so equal numbers keep their entry
  // order.
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  // A batch without jobs opens no transaction and answers success.
  if (jobs.empty()) return;

  // One transaction for the whole batch; returning without Commit leaves it to roll back every job
  // applied so far.
  SqliteTransaction transaction(m_store.Db());
  if (!transaction.Began()) {
    FailStore();
    return;
  }
  for (const auto &job : jobs) {
    ApplyJob(job.second);
    if (Failed()) {
      // The error record names the number of the job that failed, and the jobs before it are
      // undone with it.
      AnnotateError("Job", job.first);
      return;  // the transaction rolls back
    }
  }
  if (!transaction.Commit()) FailStore();
}

void CommandProcessor::Call::ApplyJob(const CPropertySetPtr &job) {
  // A "Key" marks a value job; every other job is taken as a published-object job.
  if (job->Find("Key"))
    ApplyValueJob(job);
  else
    ApplyPubJob(job);
}

void CommandProcessor::Call::ApplyValueJob(const CPropertySetPtr &job) {
  // view reads the job's keys; its own failures stay in view, so a missing key is reported on this
  // call by the Fail below.
  Call view(m_processor, m_store, m_session, job);  // reads the job's keys
  ValueRecord value;
  uint32_t action = 0;
  if (!view.Text("Key", value.key) || !view.U32("Table", value.table) ||
      !view.U32("Action", action)) {
    Fail(kErrInvalidRequest, "A value job lacks \"Key\", \"Table\" or \"Action\".");
    return;
  }
  // Reads the key again to reject text that is not storable UTF-8; this fails the call itself.
  if (!NameText(job, "Key", true, value.key)) return;
  view.OptU32("SiteID", value.siteId);
  if (!IsValidValueKey(value.key)) {
    Fail(kErrInvalidRequest, "Invalid key \"" + value.key + "\".");
    return;
  }
  // Values have no id: watchers learn that the table's values at that site
  // changed (ID 0), once per batch.
  const ObjectChange announced{kActionUpdated, value.siteId, value.table, 0};
  // The right is checked for the value's site; "SiteID" absent means 0, the farm as a whole.
  if (!MayChange(value.siteId)) return;
  if (action == kValueDefault) {
    if (!m_store.DeleteValue(value.table, value.siteId, value.key))
      FailStore();
    else
      AnnounceOnce(announced);
    return;
  }
  const PropertySets::CPropertyValue *data = job->Find("Data");
  // Only action 2 with a "Data" that converts to a value is stored. Example: action 3, or action 2
  // without "Data", fails the job.
  if (action != kValueStore || !data || !ValueFromProperty(*data, value)) {
    Fail(kErrInvalidRequest, "Value job \"" + value.key + "\" has an invalid action or value.");
    return;
  }
  if (!m_store.PutValue(value))
    FailStore();
  else
    AnnounceOnce(announced);
}

void CommandProcessor::Call::ApplyPubJob(const CPropertySetPtr &job) {
  Call view(m_processor, m_store, m_session, job);
  // Defaults: table published, id 0, and unlock 1, so an update releases the lock unless "Unlock"
  // 0 is sent.
  uint32_t table = kTablePublished, action = 0, id = 0, unlock = 1;
  view.OptU32("Table", table);
  if (table != kTablePublished || !view.U32("Action", action)) {
    Fail(kErrInvalidRequest, "A published-object job needs \"Table\" " +
                                 std::to_string(kTablePublished) + " and \"Action\".");
    return;
  }
  view.OptU32("ID", id);
  view.OptU32("Unlock", unlock);
  if (action == kPubDelete) {
    // RemoveObject reports its own failure; the batch loop sees it through Failed().
    RemoveObject(kTablePublished, id);
    return;
  }
  ObjectRecord record;
  if (action == kPubCreate) {
    record.table = kTablePublished;
    // Both 0 and kNoId leave the id for CreateObject to choose.
    record.id = id == kNoId ? 0 : id;
  } else if (action == kPubUpdate) {
    // An update starts from the stored record, and another session's lock refuses it.
    if (!LoadObject(kTablePublished, id, record) || !CheckNotLockedByOther(kTablePublished, id))
      return;
  } else {
    Fail(kErrInvalidRequest, "Unknown published-object action " + std::to_string(action) + ".");
    return;
  }
  // A copy of the old placement, used to detect a move and to unlink the object from its old
  // chain.
  const ObjectRecord before = record;
  view.OptU32("ParentID", record.parentId);
  view.OptU32("Previous", record.previous);
  view.OptU32("IconID", record.iconId);
  // "Name" is optional; "Data" is required only when creating.
  if (!NameText(job, "Name", false, record.name) ||
      !ObjectData(job, action == kPubCreate, record.data))
    return;
  if (action == kPubCreate) {
    // "Unlock" 0 keeps the new object locked by this session.
    CreateObject(record, unlock == 0);
    return;
  }
  const bool moved = record.parentId != before.parentId || record.previous != before.previous;
  if (moved) {
    // The new folder must exist and must not lie inside the object itself.
    for (uint32_t ancestor = record.parentId; ancestor != 0;) {
      ObjectRecord folder;
      if (ancestor == record.id) {
        Fail(kErrInvalidRequest, "A folder cannot move into itself.");
        return;
      }
      if (!LoadObject(kTablePublished, ancestor, folder)) return;
      ancestor = folder.parentId;
    }
    // The object leaves its old sibling chain before the store and is linked into the new one
    // after.
    if (!UnlinkPub(before)) return;
  }
  if (!StoreUpdate(record, unlock != 0)) return;
  if (moved) LinkPub(record);
}

}  // namespace qzsettd
