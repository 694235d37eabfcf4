/*
 * Queues settings changes in a batch for a later commit. Each Add method converts its public
 * arguments (UTF-8 strings, the caller's property set, a PubJob) into the forms the update object
 * takes, then appends exactly one job through BatchAccess::Mut. Mut creates an empty Impl with no
 * site when the batch has been moved from, so adding to a moved-from batch starts a new batch
 * instead of failing. JobCount reads through BatchAccess::Get and never creates an Impl.
 */
#include "cppapi/Internal.h"

namespace qzsett {

using detail::Wide;

Batch::Batch(uint32_t site) : m_impl(std::make_unique<Impl>(site)) {}
Batch::~Batch() = default;
Batch::Batch(Batch &&other) noexcept = default;
Batch &Batch::operator=(Batch &&other) noexcept = default;

void Batch::AddInt(const BatchTarget &target, uint32_t value, uint32_t defaultValue) {
  // The update takes the default before the value, which is the reverse of this method's parameter
  // order; keep the swap when editing.
  detail::BatchAccess::Mut(*this).AddIntJob(target.table, target.key.c_str(), defaultValue, value,
                                            target.site, target.flags);
}

void Batch::AddText(const BatchTarget &target, const std::string &value,
                    const std::string &defaultValue) {
  detail::BatchAccess::Mut(*this).AddTextJob(target.table, target.key.c_str(), Wide(defaultValue),
                                             Wide(value), target.site, target.flags);
}

void Batch::AddTextList(const BatchTarget &target, const std::vector<std::string> &items,
                        const std::string &separator, const std::string &defaultValue) {
  std::vector<std::u16string> wide;
  // Each item is widened on its own. The separator goes to the update as a separate argument, so
  // nothing is joined here.
  for (const std::string &item : items) wide.push_back(Wide(item));
  detail::BatchAccess::Mut(*this).AddTextListJob(target.table, target.key.c_str(),
                                                 Wide(defaultValue), wide, target.site,
                                                 target.flags, Wide(separator));
}

void Batch::AddSet(const BatchTarget &target, const PropertySet &value) {
  // The batch keeps its own copy: the caller's set stays the caller's.
  detail::BatchAccess::Mut(*this).AddSetJob(
      target.table, target.key.c_str(), detail::CloneSet(detail::PropertySetAccess::Handle(value)),
      target.site, target.flags);
}

void Batch::AddPubObj(const PubJob &job) {
  // Unlock travels as 1 or 0, and the name and data texts are widened to UTF-16 before they are
  // queued.
  detail::BatchAccess::Mut(*this).AddPubObjJob(job.Table, job.Action, job.ID, job.ParentID,
                                               job.Previous, Wide(job.Name), Wide(job.Data),
                                               job.IconID, job.Unlock ? 1 : 0);
}

// For a moved-from batch, Get returns a shared, static empty update, so this call never allocates
// an Impl.
uint32_t Batch::JobCount() const { return detail::BatchAccess::Get(*this).JobCount(); }

}  // namespace qzsett
