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

// Where a job's value lives (its table, key and site) and the job's flags:
//   BatchTarget(5, "MaxSessions").Site(2)
struct BatchTarget {
  BatchTarget(uint32_t table, std::string key) : table(table), key(std::move(key)) {}

  uint32_t table;
  std::string key;
  uint32_t site = 0;
  uint32_t flags = 0;  // travels as the job's "Flags"

  BatchTarget &Site(uint32_t value) {
    site = value;
    return *this;
  }
  BatchTarget &Flags(uint32_t value) {
    flags = value;
    return *this;
  }
};

// A published-object job: what happens to which object, where, with what.
struct PubJob {
  uint32_t Table = 0;
  uint32_t Action = 0;
  uint32_t ID = 0;
  uint32_t ParentID = 0;
  uint32_t Previous = 0;
  std::string Name;
  std::string Data;
  uint32_t IconID = 0;
  bool Unlock = false;
};

class QZSETT_CPP_API Batch {
 public:
  // site: the site the batch is made for (0 for none in particular).
  explicit Batch(uint32_t site = 0);
  ~Batch();
  Batch(const Batch &) = delete;
  Batch &operator=(const Batch &) = delete;
  Batch(Batch &&other) noexcept;
  Batch &operator=(Batch &&other) noexcept;

  void AddInt(const BatchTarget &target, uint32_t value, uint32_t defaultValue);
  void AddText(const BatchTarget &target, const std::string &value,
               const std::string &defaultValue);
  // The items joined into one text, each followed by the separator.
  void AddTextList(const BatchTarget &target, const std::vector<std::string> &items,
                   const std::string &separator, const std::string &defaultValue);
  // A copy of value; an empty set means "back to default".
  void AddSet(const BatchTarget &target, const PropertySet &value);
  void AddPubObj(const PubJob &job);

  uint32_t JobCount() const;

 private:
  friend struct detail::BatchAccess;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qzsett
