#include "cppapi/Internal.h"

namespace qzsett {

using detail::Wide;

Batch::Batch(uint32_t site) : m_impl(std::make_unique<Impl>(site)) {}
Batch::~Batch() = default;
Batch::Batch(Batch &&other) noexcept = default;
Batch &Batch::operator=(Batch &&other) noexcept = default;


void Batch::AddInt(uint32_t table, const std::string &key, uint32_t def, uint32_t value, uint32_t site,
                   uint32_t flags) {
  detail::BatchAccess::Mut(*this).AddIntJob(table, key.c_str(), def, value, site, flags);
}

void Batch::AddText(uint32_t table, const std::string &key, const std::string &def,
                    const std::string &value, uint32_t site, uint32_t flags) {
  detail::BatchAccess::Mut(*this).AddTextJob(table, key.c_str(), Wide(def), Wide(value), site, flags);
}

void Batch::AddTextList(uint32_t table, const std::string &key, const std::string &def,
                        const std::vector<std::string> &items, uint32_t site,
                        const std::string &separator, uint32_t flags) {
  std::vector<std::u16string> wide;
  for (const std::string &item : items) wide.push_back(Wide(item));
  detail::BatchAccess::Mut(*this).AddTextListJob(table, key.c_str(), Wide(def), wide, site, flags, Wide(separator));
}

void Batch::AddSet(uint32_t table, const std::string &key, const PropertySet &value, uint32_t site,
                   uint32_t flags) {
  // The batch keeps its own copy: the caller's set stays the caller's.
  detail::BatchAccess::Mut(*this).AddSetJob(table, key.c_str(),
                           detail::CloneSet(detail::PropertySetAccess::Handle(value)), site, flags);
}

void Batch::AddPubObj(uint32_t table, uint32_t action, uint32_t id, uint32_t parentId,
                      uint32_t previous, const std::string &name, const std::string &data,
                      uint32_t iconId, uint32_t unlock) {
  detail::BatchAccess::Mut(*this).AddPubObjJob(table, action, id, parentId, previous, Wide(name), Wide(data), iconId,
                              unlock);
}

uint32_t Batch::JobCount() const { return detail::BatchAccess::Get(*this).JobCount(); }

}  // namespace qzsett
