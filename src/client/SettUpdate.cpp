/*
 * Builds one commit request out of many setting changes. Each Add*Job call wraps one change in a
 * job set and stores it under "JobEnt<n>" in m_jobs, which also keeps the running "JobCnt". A
 * value that equals its default becomes a default-action job with no "Data". Any other value
 * becomes a store-action job that carries the value. The *IfChanged variants first compare against
 * a reference set and skip jobs whose value already matches, unless kAddEvenIfUnchanged is set.
 * SettingsSession::CommitUpdate then sends the whole batch as one command.
 */
#include "client/SettUpdate.h"

#include <string>

#include "client/SettingsSession.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "model/Exchange.h"

namespace qz::client {

using PropertySets::CPropertySet;

namespace {
// Action codes written into value jobs: store a new value, or return the key to its default.
constexpr uint32_t kActionStore = 2;
constexpr uint32_t kActionDefault = 4;
}  // namespace

// The index is taken before the increment, so the first job is "JobEnt0" with "JobCnt" 1. An empty
// job still uses up its index and raises the count, but no entry is stored for it.
void CSettUpdate::AddJob(const CPropertySetPtr &job) {
  const std::string name = "JobEnt" + std::to_string(m_jobCount);
  ++m_jobCount;
  PropertySets::EnsureSet(m_jobs);
  if (!PropertySets::IsEmpty(job)) m_jobs->SetPropertySet(name.c_str(), job);
  m_jobs->SetUInt32("JobCnt", m_jobCount);
}

// A null key is written as an empty string rather than skipped.
CPropertySetPtr CSettUpdate::NewValueJob(uint32_t table, const char *key, uint32_t site,
                                         uint32_t flags) {
  CPropertySetPtr job = CPropertySet::Create();
  job->SetString("Key", key ? key : "");
  job->SetUInt32("Table", table);
  job->SetUInt32("SiteID", site);
  job->SetUInt32("Flags", flags);
  return job;
}

void CSettUpdate::AddIntJob(uint32_t table, const char *key, uint32_t def, uint32_t value,
                            uint32_t site, uint32_t flags) {
  CPropertySetPtr job = NewValueJob(table, key, site, flags);
  if (value == def) {
    job->SetUInt32("Action", kActionDefault);
  } else {
    job->SetUInt32("Data", value);
    job->SetUInt32("Action", kActionStore);
  }
  AddJob(job);
}

void CSettUpdate::AddTextJob(uint32_t table, const char *key, const std::u16string &def,
                             const std::u16string &value, uint32_t site, uint32_t flags) {
  CPropertySetPtr job = NewValueJob(table, key, site, flags);
  if (value == def) {
    job->SetUInt32("Action", kActionDefault);
  } else {
    job->SetWString("Data", value);
    job->SetUInt32("Action", kActionStore);
  }
  AddJob(job);
}

// The list is sent as one text value joined with the separator, so the default must be given in
// that joined form.
void CSettUpdate::AddTextListJob(uint32_t table, const char *key, const std::u16string &def,
                                 const std::vector<std::u16string> &list, uint32_t site,
                                 uint32_t flags, const std::u16string &separator) {
  std::u16string joined;
  model::JoinList(list, joined, separator);
  AddTextJob(table, key, def, joined, site, flags);
}

// There is no explicit default here: an empty or null set counts as the default and yields the
// default action.
void CSettUpdate::AddSetJob(uint32_t table, const char *key, const CPropertySetPtr &value,
                            uint32_t site, uint32_t flags) {
  CPropertySetPtr job = NewValueJob(table, key, site, flags);
  if (PropertySets::IsEmpty(value)) {
    job->SetUInt32("Action", kActionDefault);
  } else {
    job->SetPropertySet("Data", value);
    job->SetUInt32("Action", kActionStore);
  }
  AddJob(job);
}

// Published-object jobs carry their own action and ids, and have no "Key", "SiteID" or "Flags".
void CSettUpdate::AddPubObjJob(uint32_t table, uint32_t action, uint32_t id, uint32_t parentId,
                               uint32_t previous, const std::u16string &name,
                               const std::u16string &data, uint32_t iconId, uint32_t unlock) {
  CPropertySetPtr job = CPropertySet::Create();
  job->SetUInt32("Table", table);
  job->SetUInt32("Action", action);
  job->SetUInt32("ID", id);
  job->SetUInt32("ParentID", parentId);
  job->SetUInt32("Previous", previous);
  job->SetWString("Name", name);
  job->SetWString("Data", data);
  job->SetUInt32("IconID", iconId);
  job->SetUInt32("Unlock", unlock);
  AddJob(job);
}

void CSettUpdate::AddIntIfChanged(const CPropertySetPtr &reference, uint32_t table, const char *key,
                                  uint32_t def, uint32_t value, uint32_t site, uint32_t flags) {
  // When the reference applies to this site, its stored value replaces the caller's value before
  // the comparison.
  if (TakesReference(site, flags) && reference) reference->GetUInt32(key, value);
  if (!(flags & kAddEvenIfUnchanged)) {
    uint32_t stored = 0xFFFFFFFFu;
    // With a null reference, stored keeps 0xFFFFFFFF. So only a value of 0xFFFFFFFF then counts as
    // unchanged.
    if (reference) reference->GetUInt32(key, stored);
    if (stored == value) return;
  }
  AddIntJob(table, key, def, value, site, flags);
}

void CSettUpdate::AddTextIfChanged(const CPropertySetPtr &reference, uint32_t table,
                                   const char *key, const std::u16string &def, std::u16string value,
                                   uint32_t site, uint32_t flags) {
  if (TakesReference(site, flags)) PropertySets::GetText(reference, key, value);
  if (!(flags & kAddEvenIfUnchanged)) {
    std::u16string stored;
    PropertySets::GetText(reference, key, stored);
    if (stored == value) return;
  }
  AddTextJob(table, key, def, value, site, flags);
}

void CSettUpdate::AddTextListIfChanged(const CPropertySetPtr &reference, uint32_t table,
                                       const char *key, const std::u16string &def,
                                       std::vector<std::u16string> list, uint32_t site,
                                       uint32_t flags, const std::u16string &separator) {
  // A reference text replaces the whole list, split with the same separator used for joining.
  if (TakesReference(site, flags)) {
    std::u16string text;
    if (PropertySets::GetText(reference, key, text)) {
      list.clear();
      model::SplitList(text, list, separator);
    }
  }
  if (!(flags & kAddEvenIfUnchanged)) {
    // Lists are compared in their joined text form, so the order of elements matters.
    std::u16string joined, stored;
    model::JoinList(list, joined, separator);
    PropertySets::GetText(reference, key, stored);
    if (stored == joined) return;
  }
  AddTextListJob(table, key, def, list, site, flags, separator);
}

namespace {
// A set's comparable form; a failure to write counts as a difference.
bool SetText(const CPropertySetPtr &set, std::string &out) {
  try {
    out = PropertySets::PropertySetToXmlUtf8(set, PropertySets::kRootXml);
    return true;
  } catch (...) {
    return false;
  }
}
}  // namespace

void CSettUpdate::AddSetIfChanged(const CPropertySetPtr &reference, uint32_t table, const char *key,
                                  CPropertySetPtr value, uint32_t site, uint32_t flags) {
  // value is taken by value, so taking the reference's set here never touches the caller's
  // pointer.
  if (TakesReference(site, flags) && reference) reference->GetPropertySet(key, value);
  if (!(flags & kAddEvenIfUnchanged)) {
    CPropertySetPtr stored;
    if (reference) reference->GetPropertySet(key, stored);
    std::string a, b;
    if (SetText(value, a) && SetText(stored, b) && a == b) return;
  }
  AddSetJob(table, key, value, site, flags);
}

// An empty batch succeeds without any traffic and clears the error state. A non-empty one goes
// through the normal command path, including the logon gate and the status check.
bool SettingsSession::CommitUpdate(const CSettUpdate &batch) {
  if (batch.JobCount() == 0) {
    m_errorCode = 0;
    PropertySets::Clear(m_errorRecord);
    return true;
  }
  CPropertySetPtr reply;
  return RunCommand(batch.Jobs(), REMOTESETT_CMD_COMMITUPDATE, reply);
}

}  // namespace qz::client
