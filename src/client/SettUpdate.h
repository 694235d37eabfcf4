// An update batch: one job per changed single value, sent together as the
// request of one commit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PropertySet.h"

namespace qz::client {

using PropertySets::CPropertySetPtr;

// Collects the jobs of one commit. Construct it with the site the batch is for, add jobs, then
// pass it to SettingsSession::CommitUpdate.
class CSettUpdate {
 public:
  // Flag bits of the add operations.
  static constexpr uint32_t kAddEvenIfUnchanged = 0x1;
  // With this bit, a change for a site other than the batch site takes the reference's value
  // instead of the given one.
  static constexpr uint32_t kTakeReferenceForOtherSite = 0x4;

  // batchSite is the site that TakesReference compares each job's site against.
  explicit CSettUpdate(uint32_t batchSite) : m_batchSite(batchSite) {}

  // Stores an already built job as the next entry.
  void AddJob(const CPropertySetPtr &job);
  // def decides the action: equal to value means the default action, otherwise store.
  void AddIntJob(uint32_t table, const char *key, uint32_t def, uint32_t value, uint32_t site,
                 uint32_t flags);
  void AddTextJob(uint32_t table, const char *key, const std::u16string &def,
                  const std::u16string &value, uint32_t site, uint32_t flags);
  void AddTextListJob(uint32_t table, const char *key, const std::u16string &def,
                      const std::vector<std::u16string> &list, uint32_t site, uint32_t flags,
                      const std::u16string &separator);
  void AddSetJob(uint32_t table, const char *key, const CPropertySetPtr &value, uint32_t site,
                 uint32_t flags);
  // action is written as given, not picked from the default comparison.
  void AddPubObjJob(uint32_t table, uint32_t action, uint32_t id, uint32_t parentId,
                    uint32_t previous, const std::u16string &name, const std::u16string &data,
                    uint32_t iconId, uint32_t unlock);

  // Compare with the current values in reference before adding.
  void AddIntIfChanged(const CPropertySetPtr &reference, uint32_t table, const char *key,
                       uint32_t def, uint32_t value, uint32_t site, uint32_t flags);
  // Compares with the reference's value for key. A matching value adds nothing unless
  // kAddEvenIfUnchanged is set.
  void AddTextIfChanged(const CPropertySetPtr &reference, uint32_t table, const char *key,
                        const std::u16string &def, std::u16string value, uint32_t site,
                        uint32_t flags);
  void AddTextListIfChanged(const CPropertySetPtr &reference, uint32_t table, const char *key,
                            const std::u16string &def, std::vector<std::u16string> list,
                            uint32_t site, uint32_t flags, const std::u16string &separator);
  void AddSetIfChanged(const CPropertySetPtr &reference, uint32_t table, const char *key,
                       CPropertySetPtr value, uint32_t site, uint32_t flags);

  // Counts every AddJob call, including the ones whose job was empty.
  uint32_t JobCount() const { return m_jobCount; }
  // Null until the first AddJob.
  const CPropertySetPtr &Jobs() const { return m_jobs; }

 private:
  CPropertySetPtr NewValueJob(uint32_t table, const char *key, uint32_t site, uint32_t flags);
  // The reference is taken only when the flag is set and the job's site differs from the batch
  // site.
  bool TakesReference(uint32_t site, uint32_t flags) const {
    return (flags & kTakeReferenceForOtherSite) && site != m_batchSite;
  }

  // Numbers the next "JobEnt" entry and is mirrored into "JobCnt".
  uint32_t m_jobCount = 0;
  uint32_t m_batchSite;
  CPropertySetPtr m_jobs;
};

}  // namespace qz::client
