// An update batch: single values to change together, committed in one
// request (ObjectCommands::CommitUpdate). A value equal to the default
// given is sent as "back to default". Owned by the thread that fills it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qzsett/Export.h"
#include "qzsett/PropertySet.h"

namespace qzsett {

namespace detail {
struct BatchAccess;
}

class QZSETT_CPP_API Batch {
 public:
  // site: the site the batch is made for (0 for none in particular).
  explicit Batch(uint32_t site = 0);
  ~Batch();
  Batch(const Batch &) = delete;
  Batch &operator=(const Batch &) = delete;
  Batch(Batch &&other) noexcept;
  Batch &operator=(Batch &&other) noexcept;

  void AddInt(uint32_t table, const std::string &key, uint32_t def, uint32_t value, uint32_t site,
              uint32_t flags = 0);
  void AddText(uint32_t table, const std::string &key, const std::string &def,
               const std::string &value, uint32_t site, uint32_t flags = 0);
  // The items joined into one text, each followed by the separator.
  void AddTextList(uint32_t table, const std::string &key, const std::string &def,
                   const std::vector<std::string> &items, uint32_t site,
                   const std::string &separator, uint32_t flags = 0);
  // An empty set means "back to default".
  void AddSet(uint32_t table, const std::string &key, const PropertySet &value, uint32_t site,
              uint32_t flags = 0);
  // A published-object job (action, placement, contents).
  void AddPubObj(uint32_t table, uint32_t action, uint32_t id, uint32_t parentId,
                 uint32_t previous, const std::string &name, const std::string &data,
                 uint32_t iconId, uint32_t unlock);

  uint32_t JobCount() const;

 private:
  friend struct detail::BatchAccess;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qzsett
